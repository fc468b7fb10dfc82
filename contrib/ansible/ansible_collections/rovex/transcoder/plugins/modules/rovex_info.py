# Ansible module rovex_info: every setting of a ROVEX transcoder, as rovexctl show --json gives it.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: rovex_info
short_description: Read every setting of a ROVEX Level-2 transcoder
description:
  - Returns every setting of every market of the transcoder whose program directory is
    I(dir), as C(rovexctl show --json) prints it, by the settings editor's names nested at the
    dots, with C(dir).
  - The I(settings) it returns can be given back to M(rovex.transcoder.rovex_settings), here
    or on another transcoder.
  - Never changes anything.
version_added: "1.0.0"
author: ROVEXSet developers
extends_documentation_fragment:
  - rovex.transcoder.rovexctl
notes:
  - Passwords are returned as the files hold them.
  - Supports check mode; it reads the same way in both modes.
seealso:
  - module: rovex.transcoder.rovex_settings
"""

EXAMPLES = r"""
- name: Read the settings of a transcoder
  rovex.transcoder.rovex_info:
    dir: /srv/rovex/bin
  register: tc1

- name: Show its service port
  ansible.builtin.debug:
    msg: "{{ tc1.settings.service.port }}"
"""

RETURN = r"""
settings:
  description:
    - Every setting, as C(rovexctl show --json) prints it. Texts are strings (a stored text
      that is no GBK text is an object with its bytes in C(hex)), flags booleans, selectors
      their entry's name (null when the stored value names no entry), integers numbers.
  returned: success
  type: dict
  sample:
    dir: /srv/rovex/bin
    service:
      protocol: tcp
      port: "7709"
    proxy:
      mode: none
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.rovex.transcoder.plugins.module_utils.rovexctl import ARGUMENT_SPEC, run_rovexctl


def main():
    module = AnsibleModule(
        argument_spec=dict(ARGUMENT_SPEC),
        supports_check_mode=True,
    )
    settings, said = run_rovexctl(module, ["--dir", module.params["dir"], "--json", "show"])
    for line in said:
        module.warn(line)
    module.exit_json(changed=False, settings=settings)


if __name__ == "__main__":
    main()
