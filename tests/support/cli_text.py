"""Texts of dornvex-cli that several tests check, in one place."""

# Printed after every usage error.
USAGE = ("Usage: dornvex-cli [-C DIR] list | set RESOLUTION | status [--json] | restore [--force]\n"
         "       dornvex-cli find [--json] [--libraries]\n"
         "       dornvex-cli [-C DIR] launch [RESOLUTION] [--] COMMAND [ARG...]\n"
         "Try 'dornvex-cli --help' for more information.\n")
