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


def password_names(module):
    """The names of the transcoder's passwords: the settings rovexctl masks in its document."""
    document, said = run_rovexctl(
        module, ["--dir", module.params["dir"], "--json", "show", "--mask-passwords"]
    )
    return set(name for name, value in dotted(document) if value == MASK)


def texts_in(value):
    """Every text a value holds (a hex object's digits included), as Ansible prints them."""
    if isinstance(value, dict):
        return [text for member in value.values() for text in texts_in(member)]
    if isinstance(value, list):
        return [text for member in value for text in texts_in(member)]
    if value is None or isinstance(value, bool):
        return []
    return [value if isinstance(value, str) else str(value)]


def given_passwords(settings, names, prefix=""):
    """The password values settings (nested or dotted, as rovexctl reads it) gives."""
    values = []
    for key, value in settings.items():
        name = "%s.%s" % (prefix, key) if prefix else key
        if name in names:
            values.extend(texts_in(value))
        elif isinstance(value, dict):
            values.extend(given_passwords(value, names, name))
    return values


def masked_settings(settings, names, prefix=""):
    """settings with each password given the mask; with names None, every value."""
    shown = {}
    for key, value in settings.items():
        name = "%s.%s" % (prefix, key) if prefix else key
        if names is not None and name in names:
            shown[key] = MASK
        elif isinstance(value, dict) and (names is not None or "hex" not in value):
            shown[key] = masked_settings(value, names, name)
        elif names is None:
            shown[key] = MASK
        else:
            shown[key] = value
    return shown


class PasswordsModule(AnsibleModule):
    """An AnsibleModule whose settings option may hold passwords: none reaches the task's result
    (the invocation included), its messages or the managed host's log. The invocation is logged
    once learn_passwords knows which settings are passwords; until then a result shows no value
    of settings at all."""

    _password_names = None
    _log_pending = False

    def _log_invocation(self):
        self._log_pending = True

    def learn_passwords(self):
        """Asks rovexctl which settings are passwords; their values given are masked from here on."""
        names = password_names(self)
        given = given_passwords(self.params.get("settings") or {}, names)
        self.no_log_values.update(text for text in given if text and text != MASK)
        self._password_names = names
        if self._log_pending and not self.no_log:
            self._log_pending = False
            AnsibleModule._log_invocation(self)

    def _shown_invocation(self, kwargs):
        if "invocation" in kwargs:
            return
        params = copy.deepcopy(self.params)
        if isinstance(params.get("settings"), dict):
            params["settings"] = masked_settings(params["settings"], self._password_names)
        kwargs["invocation"] = {"module_args": params}

    def exit_json(self, **kwargs):
        self._shown_invocation(kwargs)
        AnsibleModule.exit_json(self, **kwargs)

    def fail_json(self, msg, **kwargs):
        self._shown_invocation(kwargs)
        AnsibleModule.fail_json(self, msg, **kwargs)
