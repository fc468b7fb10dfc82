# Shared by the rovex.transcoder modules: runs rovexctl as an argument list and reads its JSON.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

import copy
import json

from ansible.module_utils.basic import AnsibleModule

PREFIX = "rovexctl: "

# What rovexctl's --mask-passwords gives for every password, and what apply reads as "leave this
# password as it is". A password that is this text itself comes as {"hex": ...} from show --json.
MASK = "********"

# The options every module has (documented in the rovexctl doc fragment).
ARGUMENT_SPEC = dict(
    dir=dict(type="path", required=True),
    rovexctl=dict(type="path"),
)


def rovexctl_program(module):
    """The rovexctl to run: the module's rovexctl parameter, or the one on PATH."""
    given = module.params.get("rovexctl")
    if given:
        return given
    return module.get_bin_path("rovexctl", required=True)


def messages(stderr):
    """rovexctl's messages on standard error, one a line, without its name before each."""
    lines = []
    for line in stderr.splitlines():
        line = line.strip()
        if line.startswith(PREFIX):
            line = line[len(PREFIX):]
        if line:
            lines.append(line)
    return lines


def run_rovexctl(module, args, data=None):
    """Runs rovexctl with args (after the program's name), data on its standard input; returns
    its JSON document and its messages. A failure of rovexctl fails the task with its messages."""
    command = [rovexctl_program(module)] + args
    # No shell, and the arguments as given: a path is not expanded a second time.
    rc, out, err = module.run_command(
        command, data=data, binary_data=True, expand_user_and_vars=False
    )
    said = messages(err)
    if rc != 0:
        module.fail_json(
            msg="\n".join(said) or "rovexctl ended with exit code %d" % rc,
            rc=rc,
            stderr=err,
            cmd=command,
        )
    try:
        document = json.loads(out)
    except ValueError as error:
        module.fail_json(
            msg="rovexctl printed no JSON document: %s" % error, rc=rc, stdout=out, stderr=err
        )
    return document, said


def dotted(node, prefix=""):
    """The members of a settings document as (dotted name, value), groups opened; "dir" left out."""
    for key, value in node.items():
        name = "%s.%s" % (prefix, key) if prefix else key
        if not prefix and name == "dir":
            continue
        if isinstance(value, dict) and "hex" not in value:
            for member in dotted(value, name):
                yield member
            continue
        yield name, value


def shown_names(module):
    """The names of the settings whose values may be shown: every setting of rovexctl's masked
    document but those it masks (the passwords), and "dir". None when the directory cannot be
    read (the command that follows says why)."""
    command = [rovexctl_program(module), "--dir", module.params["dir"], "--json", "show",
               "--mask-passwords"]
    rc, out, err = module.run_command(command, binary_data=True, expand_user_and_vars=False)
    try:
        document = json.loads(out) if rc == 0 else None
    except ValueError:
        document = None
    if not isinstance(document, dict):
        return None
    return set(name for name, value in dotted(document) if value != MASK) | set(["dir"])


def masked_settings(settings, shown, prefix=""):
    """settings with the mask for every value of a name not in shown."""
    masked = {}
    for key, value in settings.items():
        name = "%s.%s" % (prefix, key) if prefix else key
        if name in shown:
            masked[key] = value
        elif isinstance(value, dict):
            masked[key] = masked_settings(value, shown, name)
        else:
            masked[key] = MASK
    return masked


class PasswordsModule(AnsibleModule):
    """An AnsibleModule whose settings option may hold passwords: none reaches the task's result
    (the invocation included), its messages or the managed host's log. Each is masked where it
    stands, not by Ansible's no_log_values, which would mask its text wherever it appears (in
    dir, files and the diff, which a later task may read). Until learn_passwords knows which
    settings are passwords, every value of settings is masked and the invocation is not logged.
    """

    _shown = frozenset()
    _log_pending = False

    def _log_invocation(self):
        self._log_pending = True

    def learn_passwords(self):
        """Asks rovexctl which settings are passwords: from here on only the values given to
        them (and to names no setting has) are masked. The invocation is logged so masked."""
        shown = shown_names(self)
        if shown is None:
            return
        self._shown = shown
        if self._log_pending and not self.no_log:
            self._log_pending = False
            given = self.params
            self.params = self._shown_params()
            try:
                AnsibleModule._log_invocation(self)
            finally:
                self.params = given

    def _shown_params(self):
        params = copy.deepcopy(self.params)
        if isinstance(params.get("settings"), dict):
            params["settings"] = masked_settings(params["settings"], self._shown)
        return params

    def exit_json(self, **kwargs):
        kwargs.setdefault("invocation", {"module_args": self._shown_params()})
        AnsibleModule.exit_json(self, **kwargs)

    def fail_json(self, msg, **kwargs):
        kwargs.setdefault("invocation", {"module_args": self._shown_params()})
        AnsibleModule.fail_json(self, msg, **kwargs)
