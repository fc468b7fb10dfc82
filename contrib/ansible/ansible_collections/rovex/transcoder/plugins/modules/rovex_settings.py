# Ansible module rovex_settings: a ROVEX transcoder's settings set as the settings editor saves them.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: rovex_settings
short_description: Set the settings of a ROVEX Level-2 transcoder
description:
  - Changes the settings of the transcoder whose program directory is I(dir) with
    C(rovexctl apply), so the files get exactly what the settings editor (rovexset) saves for
    the same edits.
  - A run that changes no byte writes no file and reports C(changed=false); C(changed) is
    rovexctl's own report.
  - A value the editor refuses (a text GBK cannot hold, over 255 bytes, with C(;) or a control
    character; an unknown name; a value of the wrong kind; unless I(force), a problem of the
    editor's checks) fails the task with rovexctl's message and writes nothing.
  - Check mode uses rovexctl's dry run, which writes nothing; C(changed) and I(files) tell
    what would change. Diff mode shows a unified diff of each changed file's text, decoded from
    GBK, with every password line masked (a changed password shows as its masked line taken out
    and put back).
  - No password reaches the task's output or the managed host's log, whatever the verbosity.
    The passwords given (the settings that C(rovexctl show --json --mask-passwords) masks, that
    is every market's C(password), the proxy's included) are masked in the invocation, the
    result and failure messages, and so is a value given under a name no setting has (a
    misspelt password, say); the passwords the files hold never leave rovexctl.
  - A password given as C(********), as M(rovex.transcoder.rovex_info) returns them, stays as
    it is; so the I(settings) it returns given back change nothing, on this transcoder or on
    another. A password that is C(********) itself is given as an object with its bytes in C(hex)
    (C(2a2a2a2a2a2a2a2a)).
version_added: "1.0.0"
author: ROVEXSet developers
options:
  settings:
    description:
      - The settings to set, by rovexctl's names, dotted (C(service.port)) or nested as
        C(rovexctl show --json) prints them (C(service) then C(port)); a whole or partial
        C(show --json) document, such as the I(settings) that M(rovex.transcoder.rovex_info)
        returns. Settings it does not name stay as they are; C(dir) is ignored.
      - Texts are strings, so quote numbers that are texts, such as ports (C("7709")) and
        times (C("091500")). Flags are booleans. Selectors take their name (C(usb)), the
        editor's text of the entry (C(USB代理)) or the stored code; null leaves one as it is.
        Integers (C(notice.msgLimit), C(notice.keepInfoDays)) are numbers.
      - C(rovexctl show) lists every name.
    type: dict
    required: true
  force:
    description:
      - Save even when the editor's checks before saving find problems (ports that are not
        1-65535, negative counts, open and close times that are not 3 to 6 digits), as the
        editor's "Yes" to its question does. Refused texts stay refused.
    type: bool
    default: false
  no_lock:
    description:
      - Save even when the directory's save lock (C(rovexset.lock)) cannot be taken at all (the
        lock file is a folder, a link or another user's private file; the folder is read-only),
        as C(rovexctl --no-lock) does; the task then warns. By default such a task fails and
        writes nothing. A lock another writer holds is always waited for.
    type: bool
    default: false
  backup:
    description:
      - Return, as I(backup), the id of the history entry that keeps the files as they were
        before this change (every save that changes files keeps one), so that
        C(rovexctl restore ID) undoes it. Nothing is returned when nothing changed or in check
        mode.
    type: bool
    default: false
extends_documentation_fragment:
  - rovex.transcoder.rovexctl
notes:
  - rovexctl runs as an argument list, never through a shell; the settings reach it on its
    standard input.
  - Another writer of the directory (the editor, another rovexctl) is waited for up to 10
    seconds; a file another program changes while rovexctl works is never overwritten, and
    the task fails.
  - A password is masked where it stands (its setting in the invocation, its line in the diff),
    not wherever its text appears as Ansible masks a C(no_log) value, so I(dir), I(files) and
    the rest of the diff stay as they are when a password's text is also found there.
seealso:
  - module: rovex.transcoder.rovex_info
"""

EXAMPLES = r"""
- name: Service port, USB proxy and a Level-1 user
  rovex.transcoder.rovex_settings:
    dir: /srv/rovex/bin
    settings:
      service.port: "7710"
      proxy:
        mode: usb
        ip: 10.0.0.9
      level1.sz.user: 上海行情

- name: A port outside 1-65535, saved all the same
  rovex.transcoder.rovex_settings:
    dir: /srv/rovex/bin
    settings:
      level1.sz.serverPort: "70000"
    force: true

- name: Copy every setting of one transcoder to another, each keeping its own passwords
  rovex.transcoder.rovex_info:
    dir: /srv/tc1/bin
  register: tc1

- rovex.transcoder.rovex_settings:
    dir: /srv/tc2/bin
    settings: "{{ tc1.settings }}"

- name: A Level-1 password from the vault; the output shows it as ********
  rovex.transcoder.rovex_settings:
    dir: /srv/rovex/bin
    settings:
      level1.sh.password: "{{ vault_level1_sh_password }}"
"""

RETURN = r"""
dir:
  description: The program directory, as given.
  returned: success
  type: str
  sample: /srv/rovex/bin
files:
  description:
    - The files that changed (in check mode, that would change), relative to I(dir).
  returned: success
  type: list
  elements: str
  sample: ["rovex.ini", "../syscfg/cfg/l2.ini"]
backup:
  description:
    - The history entry that keeps the files as they were before the change; C(rovexctl
      restore) with it undoes the change.
  returned: changed and I(backup) is true
  type: int
  sample: 12
"""

import json

from ansible_collections.rovex.transcoder.plugins.module_utils.rovexctl import (
    ARGUMENT_SPEC,
    PasswordsModule,
    run_rovexctl,
)


def main():
    module = PasswordsModule(
        argument_spec=dict(
            ARGUMENT_SPEC,
            settings=dict(type="dict", required=True),
            force=dict(type="bool", default=False),
            backup=dict(type="bool", default=False),
            no_lock=dict(type="bool", default=False),
        ),
        supports_check_mode=True,
    )
    # Before rovexctl changes or prints anything: which of the settings given are passwords.
    module.learn_passwords()
    # The files' texts and the diff come with every password masked.
    args = ["--dir", module.params["dir"], "--json", "apply", "--mask-passwords"]
    if module.check_mode:
        args.append("--dry-run")
    if module.params["force"]:
        args.append("--force")
    if module.params["no_lock"]:
        args.append("--no-lock")
    args.append("-")
    result, said = run_rovexctl(module, args, data=json.dumps(module.params["settings"]))
    for line in said:
        module.warn(line)
    output = dict(changed=bool(result["changed"]), dir=module.params["dir"], files=result["files"])
    if module.params["backup"] and result.get("entry"):
        output["backup"] = result["entry"]
    if module._diff:
        # rovexctl's unified diff of each file, password lines masked: a change of a password
        # shows as its masked line taken out and put back.
        output["diff"] = [dict(prepared=text["diff"]) for text in result["texts"]]
    module.exit_json(**output)


if __name__ == "__main__":
    main()
