# Documentation shared by the rovex.transcoder modules: the transcoder's folder and rovexctl.
from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment(object):
    DOCUMENTATION = r"""
options:
  dir:
    description:
      - The transcoder's program directory, the folder of C(rovex.ini).
    type: path
    required: true
  rovexctl:
    description:
      - The rovexctl program to run. By default the one found on C(PATH).
    type: path
requirements:
  - rovexctl on the managed host
"""
