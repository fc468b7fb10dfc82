# Shared by the rovex.transcoder modules: runs rovexctl as an argument list and reads its JSON.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json

PREFIX = "rovexctl: "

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
