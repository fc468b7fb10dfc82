# rovex_settings run as Ansible runs a module, its log line to the managed host's log printed.
# Usage: logged.py COLLECTIONS-DIR ARGS-JSON; prints each line the module logs, one a line.
import json
import sys

from ansible.module_utils import basic

sys.path.insert(0, sys.argv[1])
logged = []
basic.AnsibleModule.log = lambda self, msg, log_args=None: logged.append(msg)
basic._ANSIBLE_ARGS = json.dumps({"ANSIBLE_MODULE_ARGS": json.loads(sys.argv[2])}).encode()

from ansible_collections.rovex.transcoder.plugins.modules import rovex_settings  # noqa: E402

try:
    rovex_settings.main()
except SystemExit:
    pass
sys.stdout.write("\n".join(logged) + "\n")
