# SPDX-License-Identifier: MIT
"""The ISAs the proof's tests run, and the tools each needs, written once
for test_prove.py and test_loader.py.

An ISA is a directory beside this file with a lift.py: adding one is
adding its directory. Its tools are the host's (x86_64) or the cross
compiler, binutils and qemu-user of its lifter's row of
cmake/toolchains/targets.txt, run as the cross matrix runs the suite.
"""

import os
import shutil

import prove

PROOF = os.path.dirname(os.path.abspath(__file__))
HOST = "x86_64"


def directories(name="lift.py"):
    """The ISA directories beside this file that have a lift.py and the
    file NAME."""
    return sorted(d for d in os.listdir(PROOF) if os.path.exists(os.path.join(PROOF, d, "lift.py"))
                  and os.path.exists(os.path.join(PROOF, d, name)))


class Tools:
    """What builds and runs code of one ISA: cc (the compiler command, with
    the flags its lifter asks for), nm, and machine (prove.Machine: its
    runner and packages)."""

    def __init__(self, machine, cc, nm):
        self.machine, self.cc, self.nm = machine, cc, nm


def tools(test, name):
    """The Tools of the ISA NAME (a directory's name) for the unittest TEST.
    Where one of them is missing, TEST skips in a sentence naming the
    Debian packages, and in CI (CI=true) fails: there the stage of the ISA's
    row installs them. An ISA that is not the host's skips where
    VMQ_PROOF_HOST_ONLY is set, and where VMQ_PROOF_GROUP names another
    group than its row's: CI runs each ISA once, in the stage of its row's
    group (ci: the cross stage, ports: the cross-ports stage), which
    installs its packages."""
    lifter = prove.isa(name)
    target = getattr(lifter, "TARGET", None)
    machine = prove.machine(name)
    if target is not None and os.environ.get("VMQ_PROOF_HOST_ONLY"):
        test.skipTest("VMQ_PROOF_HOST_ONLY is set: the cross stage runs the other ISAs")
    row = prove.target_row(target) if target is not None else {"group": "ci", "triple": None}
    group = os.environ.get("VMQ_PROOF_GROUP")  # the host's tests are the ci group's
    if group and row["group"] != group:
        test.skipTest("%s's row is in group %s: the stage of that group runs it"
                      % (target or name, row["group"]))
    nm = "%s-nm" % row["triple"] if target is not None else "nm"
    wanted = [machine.cc[0], nm, getattr(lifter, "GNU_OBJDUMP", "objdump"), "llvm-objdump"]
    missing = sorted({t for t in wanted if not shutil.which(t)})
    why = machine.cannot_run()
    if missing or why:
        sentence = "%s: %s" % (name, why or "%s is not installed (the packages: %s, llvm)"
                               % (", ".join(missing), machine.packages))
        if os.environ.get("CI") == "true":
            test.fail(sentence)
        test.skipTest(sentence)
    return Tools(machine, list(machine.cc), nm)
