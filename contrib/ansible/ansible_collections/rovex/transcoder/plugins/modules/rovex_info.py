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
  - Every password (each market's C(password), the proxy's included) is returned as
    C(********), set or empty, unless I(passwords) is true; M(rovex.transcoder.rovex_settings)
    leaves a password given so as it is.
version_added: "1.0.0"
author: ROVEXSet developers
extends_documentation_fragment:
  - rovex.transcoder.rovexctl
options:
  passwords:
    description:
      - Return the passwords as the files hold them. Set C(no_log) true on such a task, or the
        result shows them wherever Ansible prints it (C(-v) does); a password that is
        C(********) itself comes as an object with its bytes in C(hex) (C(2a2a2a2a2a2a2a2a)).
    type: bool
    default: false
notes:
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

- name: Its passwords, for a task that needs them
  rovex.transcoder.rovex_info:
    dir: /srv/rovex/bin
    passwords: true
  register: tc1_clear
  no_log: true
"""

RETURN = r"""
settings:
  description:
    - Every setting, as C(rovexctl show --json) prints it. Texts are strings (a stored text
      that is no GBK text is an object with its bytes in C(hex)), flags booleans, selectors
      their entry's name (null when the stored value names no entry), integers numbers.
      Passwords are C(********) unless I(passwords) is true.
  returned: success
  type: dict
  sample:
    dir: /srv/rovex/bin
    service:
      protocol: tcp
      port: "7709"
    proxy:
      mode: none
      password: "********"
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.rovex.transcoder.plugins.module_utils.rovexctl import ARGUMENT_SPEC, run_rovexctl


def main():
    module = AnsibleModule(
        argument_spec=dict(ARGUMENT_SPEC, passwords=dict(type="bool", default=False)),
        supports_check_mode=True,
    )
    args = ["--dir", module.params["dir"], "--json", "show"]
    if not module.params["passwords"]:
        args.append("--mask-passwords")
    settings, said = run_rovexctl(module, args)
    for line in said:
        module.warn(line)
    module.exit_json(changed=False, settings=settings)


if __name__ == "__main__":
    main()
