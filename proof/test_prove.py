#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Tests of the proof where it could pass without proving anything.

The lifter's meaning of each instruction is checked against the machine:
hand-written functions (x86_64/cases.S) that run every entry of X86, and
small C functions compiled here with gcc and clang (and clang's IR of
them), are lifted and run by the solver at a grid of inputs in every
rounding mode, and must give what the same functions give when called
(machine.c), the invalid and divide-by-zero flags included; an entry that
no case runs fails the test. Each other ISA's table is checked the same
way (LiftedElsewhere: its directory's cases.S, run under qemu-user as the
cross matrix runs the suite, skipped where its cross compiler or qemu is
missing). Wrong libraries planted in a correct
hand-written one must be refused or refuted, a lying solver must fail its
controls, an instruction the lifter does not model must stop it, naming
the instruction, and a vacuous property (an empty class, or assumptions
that contradict each other) must be reported, not proven.

    python3 proof/test_prove.py
    (needs gcc, clang, binutils, llvm, cvc5, z3, cmake; for LiftedElsewhere,
    the cross stage's packages, and VMQ_PROOF_HOST_ONLY unset)
"""

import functools
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import core  # noqa: E402  pylint: disable=wrong-import-position
import isas  # noqa: E402  pylint: disable=wrong-import-position
import lifting  # noqa: E402  pylint: disable=wrong-import-position
import prove  # noqa: E402  pylint: disable=wrong-import-position

# Each function exercises comparisons, branches and arithmetic the lifter
# models, with no call.
SOURCE = r"""
double less(double x, double mu) { return x < 0.0 ? 1.0 : -x / mu; }
double quiet_less(double x, double mu) { return __builtin_isless(x, 0.0) ? mu : x - mu; }
double less_equal(double x, double mu) { return x <= mu ? mu * x : x; }
double greater(double x, double mu) { return __builtin_isgreater(x, mu) ? x + mu : 0.5; }
double unordered(double x, double mu) { return __builtin_isunordered(x, mu) ? 2.0 : x / mu; }
double clamp(double x, double mu) { double q = (0.0 - x) / mu; return q < 0.0 ? 0.0 : q; }
double negated_quotient(double x, double mu) { return -(x / mu); }
"""
FUNCTIONS = ["less", "quiet_less", "less_equal", "greater", "unordered", "clamp",
             "negated_quotient"]
FLAGS = ["-O2", "-fPIC", "-shared", "-fno-plt", "-frounding-math", "-ftrapping-math"]
CASES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "x86_64", "cases.S")
X86 = prove.isa("x86-64")
CASE_FUNCTIONS = ["jump_above", "jump_above_or_equal", "jump_below", "jump_below_or_equal",
                  "jump_equal", "jump_not_equal", "jump_parity", "jump_no_parity",
                  "signaling_compare", "vex_quiet_compare", "vex_signaling_compare", "divide",
                  "multiply", "add", "subtract", "maximum", "minimum", "vex_divide", "vex_multiply", "vex_add",
                  "vex_subtract", "bits",
                  "vex_bits", "moves", "wide_moves", "vex_moves", "frame", "call_keeps_stack", "tail_call",
                  "jump_over"]


def bits(d):
    return struct.unpack("<Q", struct.pack("<d", d))[0]


def double(u):
    return struct.unpack("<d", struct.pack("<Q", u))[0]


class Lifted(unittest.TestCase):
    """Lifted code gives what the machine gives, flags included."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="vmq-proof-test-")
        source = os.path.join(cls.work, "cases.c")
        with open(source, "w", encoding="utf-8") as f:
            f.write(SOURCE)
        cls.libraries = {}
        for compiler in ("gcc", "clang"):
            library = os.path.join(cls.work, "lib%s.so" % compiler)
            subprocess.run([compiler] + FLAGS + ["-o", library, source], check=True)
            cls.libraries[compiler] = library
        cls.cases = os.path.join(cls.work, "libcases.so")
        subprocess.run(["gcc", "-shared", "-o", cls.cases, CASES, "-lm"], check=True)
        ir = os.path.join(cls.work, "cases.ll")
        subprocess.run(["clang", "-O2", "-frounding-math", "-ftrapping-math", "-S", "-emit-llvm",
                        "-o", ir, source], check=True)
        with open(ir, encoding="utf-8") as f:
            cls.ir = f.read()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def check(self, cases):
        problems = prove.model_differences(cases, "z3", self.work)
        self.assertEqual(problems, [], "\n".join(problems[:10]))

    def test_x86_64_instructions_mean_what_the_machine_does(self):
        X86.EXERCISED.clear()
        cases = [(functools.partial(prove.lift_file, path=library, function=function), library,
                  function, True)
                 for library, functions in [(self.cases, CASE_FUNCTIONS)] + [
                     (lib, FUNCTIONS) for lib in self.libraries.values()]
                 for function in functions]
        self.check([(lambda ctx, x, mu, lift=lift: lift(ctx, x=x, mu=mu), lib, f, known)
                    for lift, lib, f, known in cases])
        unexercised = sorted(set(X86.X86) - X86.EXERCISED)
        self.assertEqual(unexercised, [], "entries of X86 that no case compares with the machine")

    def test_llvm_ir_means_what_clang_compiles_it_to(self):
        self.check([(lambda ctx, x, mu, f=function: prove.lift_ir(ctx, self.ir, f, x, mu),
                     self.libraries["clang"], function, False) for function in FUNCTIONS])


PROOF = os.path.dirname(os.path.abspath(__file__))


def generated(directories, method, name):
    """A test class's decorator: a test method per ISA directory, named NAME
    with the directory, that calls METHOD(self, directory): adding an ISA
    is adding its directory."""
    def decorate(cls):
        for directory in directories:
            test = lambda self, directory=directory: getattr(self, method)(directory)
            test.__doc__ = None
            setattr(cls, name % directory, test)
        return cls
    return decorate


@generated([d for d in isas.directories("cases.S") if d != isas.HOST], "check_isa",
           "test_%s_instructions_mean_what_the_machine_does")
class LiftedElsewhere(unittest.TestCase):
    """Each other ISA's table gives what its machine gives, as the cross
    matrix runs it: qemu-user, through the target's own loader and libm.
    qemu is the machine here; the suite under it is the matrix's."""

    def check_isa(self, name):
        lifter = prove.isa(name)
        tools = isas.tools(self, name)
        work = tempfile.mkdtemp(prefix="vmq-proof-test-")
        self.addCleanup(shutil.rmtree, work)
        source = os.path.join(PROOF, name, "cases.S")
        library = os.path.join(work, "libcases.so")
        subprocess.run(tools.cc + ["-shared", "-Wl,-z,now", "-o", library, source, "-lm"],
                       check=True)
        # Every function the cases define (their macros name some).
        symbols = subprocess.run([tools.nm, "--defined-only", "-g", library],
                                 capture_output=True, text=True, check=True).stdout
        # ELFv1's function symbols are their descriptors, data in .opd.
        kinds = (["T"], ["D"]) if prove.loaded.Image(library).descriptors else (["T"],)
        functions = [w[2] for w in map(str.split, symbols.splitlines()) if w[1:2] in kinds]
        self.assertGreater(len(functions), 10)
        lifter.EXERCISED.clear()
        cases = [(lambda ctx, x, mu, f=function: prove.lift_file(ctx, library, f, x, mu), library,
                  function, True) for function in functions]
        problems = prove.model_differences(cases, "z3", work)
        self.assertEqual(problems, [], "\n".join(problems[:10]))
        table = getattr(lifter, name.upper())
        self.assertEqual(sorted(set(table) - lifter.EXERCISED), [],
                         "entries of %s that no case compares with the machine" % name.upper())


class CoreRules(unittest.TestCase):
    """The ABI rules of core.py, on the state itself, for ABIs that use
    each of them (x86-64's, and a link-register ABI with the areas, the
    probe and the alignment the other ISAs declare): a rule changed in the
    core fails here, whichever ISA would have met it."""

    LINKED = core.ABI(
        "test", "sp", arguments=("f0", "f1"), result="f0", caller_saved=("r0", "f0", "cc", "lr"),
        callee_saved=("r1", "f8"), link="lr", frame_pointer="fp", red_zone=16, alignment=16,
        entry_areas=((16, 8),), call_areas=((16, 8),), probe=(-24, -16))

    def state(self, abi=None):
        return core.State(None, None, abi or self.LINKED)

    def refused(self, words, action):
        with self.assertRaises(prove.LiftError) as caught:
            action()
        self.assertIn(words, str(caught.exception))

    def test_the_stack_is_byte_exact(self):
        data = core.data
        for name, actions, load, expected in [
                ("a store replaces the cell it covers", [(-8, 8, "a"), (-8, 8, "b")], (-8, 8),
                 data("b")),
                ("a store drops a cell it overlaps in part", [(-8, 8, "a"), (-12, 8, "b")],
                 (-8, 8), "not one cell"),
                ("a load of part of a cell", [(-16, 8, "a")], (-16, 4), "not one cell"),
                ("a load of two cells as one", [(-16, 8, "a"), (-8, 8, "b")], (-16, 16),
                 "not one cell"),
                ("bytes never stored", [], (-8, 8), "nothing the function stored is there"),
                ("the probe is never read back", [(-40, 8, "a")], (-40, 8), "stack-clash probe"),
                ("an area of the caller's frame", [(16, 8, "a")], (16, 8), data("a"))]:
            with self.subTest(name):
                state = self.state()
                state.sp = -16
                for offset, size, term in actions:
                    state.store_at(offset, size, data(term))
                if isinstance(expected, tuple):
                    self.assertEqual(state.load_at(*load), expected)
                else:
                    self.refused(expected, lambda s=state: s.load_at(*load))

    def test_who_owns_which_byte(self):
        for abi, sp, offset, size, allowed in [
                (X86.ABI, 0, 0, 8, False),  # the return address
                (X86.ABI, 0, -8, 8, True), (X86.ABI, 0, -128, 8, True),  # the red zone
                (X86.ABI, 0, -136, 8, False), (X86.ABI, -8, -4, 8, False),
                (self.LINKED, -16, -16, 16, True), (self.LINKED, -16, 8, 8, False),
                (self.LINKED, -16, 16, 8, True), (self.LINKED, -16, 20, 8, False),
                (self.LINKED, -16, -40, 8, True), (self.LINKED, -16, -44, 8, False),
                (self.LINKED, -16, -48, 8, False)]:  # the probe, and below it
            with self.subTest(abi=abi.name, sp=sp, offset=offset, size=size):
                state = self.state(abi)
                state.sp = sp
                action = lambda s=state: s.store_at(offset, size, core.data("a"))
                if allowed:
                    action()
                else:
                    self.refused("outside the function's frame", action)

    def test_sp_moving_up_gives_the_bytes_below_the_red_zone_away(self):
        state = self.state(X86.ABI)
        state.sp = -256
        state.store_at(-256, 8, core.data("a"))
        state.sp = -8
        self.refused("nothing the function stored", lambda: state.load_at(-256, 8))

    def test_a_call_clobbers_what_the_callee_may_change(self):
        data = core.data
        state = self.state()
        for reg in ("r0", "f0", "cc", "r1", "f8", "fp"):
            state.put(reg, data(reg))
        state.sp = -48
        for offset in (-64, -32, -24, -8):  # below sp (the red zone), the call's area, the frame
            state.store_at(offset, 8, data(str(offset)))
        state.call_libm("expm1", "t", tail=False)
        for reg in ("r0", "f0", "cc", "lr"):
            self.refused("a read of %s, which holds nothing the lifter knows: clobbered by expm1"
                         % reg, lambda r=reg: state.get(r))
        for reg in ("r1", "f8", "fp"):
            self.assertEqual(state.get(reg), data(reg))
        for offset in (-64, -32):
            self.refused("nothing the function stored", lambda o=offset: state.load_at(o, 8))
        self.assertEqual([state.load_at(o, 8) for o in (-24, -8)], [data("-24"), data("-8")])

    def test_a_call_needs_the_stack_the_abi_wants(self):
        for abi, sp, words in [(X86.ABI, 0, "the ABI wants it 16-byte aligned"),
                               (self.LINKED, -8, "the ABI wants it 16-byte aligned"),
                               (self.LINKED, -16, "the 8 bytes at +16 from it that the callee")]:
            with self.subTest(abi=abi.name, sp=sp):
                state = self.state(abi)
                state.sp = sp
                self.refused(words, lambda s=state: s.call_libm("exp", "t", tail=False))
        state = self.state(X86.ABI)
        state.sp = -8
        state.call_libm("exp", "t", tail=False)
        self.refused("a second call", lambda: state.call_libm("exp", "t", tail=False))

    def test_an_exit_keeps_what_the_caller_relies_on(self):
        entry, data = core.entry, core.data
        for change, words in [(lambda s: setattr(s, "sp", -16), "sp is -16 bytes off"),
                              (lambda s: s.put("r1", data("a")), "r1, which the caller keeps"),
                              (lambda s: s.put("f8", entry("f0")), "f8, which the caller keeps"),
                              (lambda s: s.put("fp", data("a")), "fp, which the caller keeps"),
                              (lambda s: s.put("lr", data("a")), "not to the caller")]:
            with self.subTest(words):
                state = self.state()
                state.check_exit("here", entry("lr"))
                change(state)
                self.refused(words, lambda s=state: s.check_exit("here", s.regs["lr"]))
        state = self.state(X86.ABI)
        state.stack[0] = (8, data("a"))
        self.refused("the return address is overwritten", lambda: state.check_exit("here"))

    def test_a_delay_slot_runs_before_its_branch_takes_effect_on_each_side(self):
        program = {0: ("beq", ["8"], 4), 4: ("set", [], 8), 8: ("ret", [], 12),
                   12: ("beq", ["8"], 16), 16: ("beq", ["8"], 20), 20: ("jnone", [], 24),
                   24: ("set", [], 28)}

        def step(state, mnemonic, ops, where):
            del where
            if mnemonic == "set":
                state.put("r0", core.data(str(state.slots)))
                state.slots += 1
            elif mnemonic == "beq":
                condition = "c%s" % state.get("r0")[0]  # read before the slot runs
                if state.slot_first:
                    state.delay_slot()
                state.branch(condition, int(ops[0]))
                if not state.slot_first:  # the taken side's slot is the walk's to run
                    state.delay_slot()
            elif mnemonic == "jnone":
                return 8
            elif mnemonic == "ret":
                state.path.result = (state.get("r0"), state.slots)
                return "exit"
            return None

        for slot_first in (True, False):
            with self.subTest(slot_first=slot_first):
                state = self.state()
                state.slots, state.slot_first = 0, slot_first
                paths = lifting.walk(state, 0, lambda pc, where: program[pc], step, "f",
                                           delay_slots={"beq"})
                self.assertEqual(sorted((p.condition, p.result) for p in paths), [
                    (["(not centry)"], (core.data("0"), 1)),
                    (["centry"], (core.data("0"), 1))])
        for entry, words in [(12, "in a delay slot"), (20, "without its delay slot")]:
            state = self.state()
            state.slots, state.slot_first = 0, True
            self.refused(words, lambda s=state, e=entry: lifting.walk(
                s, e, lambda pc, where: program[pc], step, "f", delay_slots={"beq", "jnone"}))


class Refusals(unittest.TestCase):
    """Code the lifter does not model stops it, naming what it met."""

    def lift_source(self, source, function):
        work = tempfile.mkdtemp(prefix="vmq-proof-test-")
        try:
            path = os.path.join(work, "case.c")
            with open(path, "w", encoding="utf-8") as f:
                f.write(source)
            library = os.path.join(work, "libcase.so")
            subprocess.run(["gcc"] + FLAGS + ["-fno-math-errno", "-o", library, path, "-lm"],
                           check=True)
            prove.lift_file(prove.Context("RNE"), library, function, "x", "mu")
        finally:
            shutil.rmtree(work)

    def assert_refused(self, source, function, words):
        with self.assertRaises(prove.LiftError) as caught:
            self.lift_source(source, function)
        self.assertIn(words, str(caught.exception))

    def test_an_unmodelled_instruction(self):
        self.assert_refused("#include <math.h>\ndouble f(double x, double mu) "
                            "{ return sqrt(x) + mu; }", "f", "sqrtsd")

    def test_a_call_that_is_not_exp_or_expm1(self):
        self.assert_refused("#include <math.h>\ndouble f(double x, double mu) "
                            "{ return nextafter(x, mu); }", "f", "a call of nextafter")

    def test_a_store_outside_the_stack(self):
        self.assert_refused("__attribute__((visibility(\"hidden\"))) double last;\n"
                            "double f(double x, double mu) { last = x; return x / mu; }", "f",
                            "their own stack only")

    def test_state_kept_between_calls(self):
        self.assert_refused("static double last;\ndouble f(double x, double mu) "
                            "{ double r = last; last = x; return r + mu; }", "f",
                            "not among the bytes")

    def test_a_loop(self):
        self.assert_refused("double f(double x, double mu) { while (x > mu) x = x / 2.0 - mu; "
                            "return x; }", "f", "loops are not modelled")

    def test_ir_whose_arithmetic_is_not_constrained(self):
        # Without -frounding-math and -ftrapping-math, as clang compiles for
        # a target where it ignores them, the IR's division and comparison
        # are plain: LLVM takes them to round to nearest and raise nothing.
        with tempfile.TemporaryDirectory(prefix="vmq-proof-test-") as work:
            source = os.path.join(work, "plain.c")
            with open(source, "w", encoding="utf-8") as f:
                f.write("double f(double x, double mu) { return x < 0.0 ? 0.0 : -x / mu; }\n")
            ir = subprocess.run(["clang", "-O2", "-S", "-emit-llvm", "-o", "-", source],
                                capture_output=True, text=True, check=True).stdout
        with self.assertRaises(prove.LiftError) as caught:
            prove.lift_ir(prove.Context("RNE"), ir, "f", "x", "mu")
        self.assertIn("is not constrained", str(caught.exception))


def build_control(cc, directory, work, wrong=None):
    """DIRECTORY's control.S built as a library with CC (a command), with the fault
    WRONG planted (-DWRONG_<WRONG>), or as it is."""
    library = os.path.join(work, "lib%s-%s.so" % (directory, wrong or "control"))
    subprocess.run(cc + ["-shared", "-Wl,-z,now"]
                   + (["-DWRONG_%s" % wrong.upper()] if wrong else [])
                   + ["-o", library, os.path.join(PROOF, directory, "control.S"), "-lm"],
                   check=True)
    return library


def prove_library(library, work, planted_in=None):
    """prove.prove's failures for LIBRARY: [] where every property holds.
    For a fault PLANTED_IN a correct library, as --mutants proves one: its
    code's properties only, up to the first refutation, each replayed."""
    with tempfile.TemporaryDirectory(dir=work) as workdir:
        # The facts of IEEE arithmetic are the main run's; here the code's.
        return prove.prove([library], ["cvc5"], 3, 120, workdir, first_refutation=planted_in,
                           ieee=False)


class WrongLibraryCases:
    """Each ISA's control.S proves, and each fault its lift.py's
    WRONG_LIBRARIES plants in it (name, the function it is in, and the
    words of the lift's refusal, or None for a counterexample) is refused
    with those words or refuted."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="vmq-proof-test-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def check_wrong_libraries(self, directory):
        lifter = prove.isa(directory)
        cc = isas.tools(self, directory).cc
        control = build_control(cc, directory, self.work)
        misbehaves = self.driver(cc, lifter, directory)
        self.assertEqual(self.run_driver(misbehaves, control), (0, "behaves"))
        self.assertEqual(prove_library(control, self.work), [])
        self.assertGreater(len(lifter.WRONG_LIBRARIES), 0)
        for name, tail, words in lifter.WRONG_LIBRARIES:
            with self.subTest(isa=directory, fault=name):
                library = build_control(cc, directory, self.work, name)
                # The fault is one: a caller sees it.
                self.assertNotEqual(self.run_driver(misbehaves, library)[0], 0,
                                    "%s behaves when called" % name)
                if words is None:
                    self.assertNotEqual(prove_library(library, self.work, control), [],
                                        "%s: the proof holds" % name)
                    continue
                with self.assertRaises(prove.LiftError, msg=name) as caught:
                    prove.lift_file(prove.Context("RNE"), library, prove.FUNCTIONS[tail], "x",
                                    "mu")
                self.assertIn(words, str(caught.exception))

    def driver(self, cc, lifter, directory):
        """misbehaves.c (beside this file: it calls a library as a caller
        would and exits 0 only if it saw nothing wrong) built for
        DIRECTORY's ISA with the directory's registers.h, its registers'
        canaries and clobbers, as its control.S is found."""
        registers = os.path.join(PROOF, directory, "registers.h")
        self.assertTrue(os.path.exists(registers), "%s has a control.S but no registers.h: "
                        "misbehaves.c cannot call its wrong libraries" % directory)
        exe = os.path.join(self.work, "misbehaves-%s" % directory)
        subprocess.run(cc + [
            "-std=c11", "-O2", "-rdynamic", "-I", os.path.join(PROOF, directory), "-o", exe,
            os.path.join(PROOF, "misbehaves.c"), "-ldl", "-Wl,--no-as-needed", "-lm"], check=True)
        return prove.machine(lifter.NAME).runner + [exe]

    @staticmethod
    def run_driver(command, library):
        """(exit status, last line printed) of the driver COMMAND on LIBRARY;
        a crash is a negative status."""
        out = subprocess.run(command + [library], capture_output=True, text=True, timeout=60)
        return out.returncode, (out.stdout.splitlines() or [""])[-1]


@generated([d for d in isas.directories("control.S") if d == isas.HOST], "check_wrong_libraries",
           "test_%s_wrong_libraries")
class WrongLibraries(WrongLibraryCases, unittest.TestCase):
    """Libraries that a caller would find wrong are refuted or refused; the
    correct one they are planted in proves. The host's, and what only the
    host's loader tests read."""

    def library(self):
        return build_control(["gcc"], "x86_64", self.work)

    def lift(self, library, tail):
        return prove.lift_file(prove.Context("RNE"), library, prove.FUNCTIONS[tail], "x", "mu")

    def assert_refused(self, library, tail, words):
        with self.assertRaises(prove.LiftError) as caught:
            self.lift(library, tail)
        self.assertIn(words, str(caught.exception))

    def patched(self, name, patch):
        """A copy of the control with PATCH(bytes, Image) applied."""
        library = self.library()
        with open(library, "rb") as f:
            data = bytearray(f.read())
        patch(data, prove.Image(library))
        out = os.path.join(self.work, "lib%s.so" % name)
        with open(out, "wb") as f:
            f.write(data)
        return out

    def test_the_dynamic_symbol_is_what_a_caller_gets(self):
        def p_is_q(data, image):  # .dynsym's P points at Q's code; .symtab unchanged
            for index in image._candidates(prove.FUNCTIONS["P"]):  # pylint: disable=protected-access
                offset = image.segment(image.dynamic[prove.loaded.DT["SYMTAB"]] + 24 * index, 24)[0]
                q = image.function(prove.FUNCTIONS["Q"])
                struct.pack_into("<QQ", data, offset + 8, q[0], q[1])
        library = self.patched("p_is_q", p_is_q)
        self.assertEqual({p.call[0] for p in self.lift(library, "P") if p.call}, {"exp"})

    def test_section_headers_are_not_read(self):
        def no_sections(data, image):
            del image
            struct.pack_into("<QHHH", data, 0x28, 0, 0, 0, 0)  # e_shoff; e_shnum and the rest
            struct.pack_into("<HH", data, 0x3C, 0, 0)
        library = self.patched("no_sections", no_sections)
        self.assertEqual(len(self.lift(library, "P")), 2)

    def test_a_second_relocation_of_the_libm_slot(self):
        def retarget(data, image):  # a RELATIVE relocation moved onto expm1's slot
            slot = next(r[0] for r in image.relocations if r[2] == 6 and
                        image._symbol(r[3])[0] == "expm1")  # pylint: disable=protected-access
            table = image.segment(image.dynamic[prove.loaded.DT["RELA"]], 24)[0]
            for i in range(0, image.dynamic[prove.loaded.DT["RELASZ"]], 24):
                if struct.unpack_from("<Q", data, table + i + 8)[0] & 0xFFFFFFFF == 8:
                    struct.pack_into("<Q", data, table + i, slot)
                    return
            self.fail("no RELATIVE relocation to move")
        self.assert_refused(self.patched("second_writer", retarget), "P", "2 relocation(s)")

    def test_a_solver_that_lies_fails_the_run(self):
        liar = os.path.join(self.work, "bin")
        os.makedirs(liar, exist_ok=True)
        with open(os.path.join(liar, "cvc5"), "w", encoding="utf-8") as f:
            f.write('#!/bin/sh\n# unsat wherever the rounding mode is free\nfor a; do f=$a; done\n'
                    'if grep -q "declare-const rm RoundingMode" "$f"; then echo unsat; exit 0; fi\n'
                    'exec %s "$@"\n' % shutil.which("cvc5"))
        os.chmod(os.path.join(liar, "cvc5"), 0o755)
        programs = prove.file_programs("control", self.library(), None)
        controls = [c for program in programs for c in prove.control_properties(program)]
        path = os.environ["PATH"]
        os.environ["PATH"] = liar + os.pathsep + path
        try:
            verdicts = {o[1] for o in prove.decide(controls, [], "cvc5", 60)}
        finally:
            os.environ["PATH"] = path
        self.assertNotIn("REFUTED", verdicts)  # and prove() fails a run on any but REFUTED
        self.assertEqual({o[1] for o in prove.decide(controls, [], "cvc5", 60)}, {"REFUTED"})


@generated([d for d in isas.directories("control.S") if d != isas.HOST], "check_wrong_libraries",
           "test_%s_wrong_libraries")
class WrongLibrariesElsewhere(WrongLibraryCases, unittest.TestCase):
    """The other ISAs' wrong libraries, built by their cross compilers
    (the cross stage runs them, with LiftedElsewhere)."""


class Vacuity(unittest.TestCase):
    """A property that holds of nothing is reported, not proven."""

    ASSUMPTIONS = [["NaN", "NaN", "NaN"], ["-inf", "+0", "-1"], ["-0", "1", "-0"],
                   ["+0", "1", "+0"], ["+inf", "+inf", "+inf"]]

    def decide(self, assumptions, premise, claim):
        def terms(ctx, tag):
            x, mu = prove.two_inputs(ctx, tag)
            return prove.Terms(premise(x), claim(x), [x, mu])
        prop = prove.Property("test", "a property", "test", terms)
        return prove.decide([prop], assumptions, "cvc5", 60)[0][1]

    def test_a_true_property_is_proven(self):
        self.assertEqual(self.decide(self.ASSUMPTIONS, lambda x: "(fp.isZero %s)" % prove.fp(x),
                                     lambda x: "(= %s (fp.abs %s))" % (prove.fp(prove.libm(
                                         "exp", x)), prove.FP_ONE)), "proven")

    def test_an_empty_class_is_vacuous(self):
        self.assertEqual(self.decide(self.ASSUMPTIONS, lambda x: "(and (fp.isNaN %s) (fp.isZero "
                                     "%s))" % (prove.fp(x), prove.fp(x)), lambda x: "false"),
                         "VACUOUS")

    def test_contradictory_assumptions_are_vacuous(self):
        contradictory = self.ASSUMPTIONS + [["-0", "1", "+0"]]  # expm1(-0) both -0 and +0
        self.assertEqual(self.decide(contradictory, lambda x: "(= %s %s)" % (
            x, prove.bv(prove.SIGN)), lambda x: "(= %s %s)" % (prove.libm("expm1", x),
                                                               prove.bv(0x1234))), "VACUOUS")

    def test_assumptions_that_contradict_each_other_where_no_row_forces_a_call(self):
        # exp(1) both 1 and +0: no property's twin reaches exp(1), but the
        # run refuses the assumptions themselves.
        contradictory = self.ASSUMPTIONS + [["1", "1", "NaN"], ["1", "+0", "NaN"]]
        self.assertEqual(prove.inconsistent_assumptions(contradictory, "cvc5", 60), ["1", "1"])
        self.assertEqual(prove.inconsistent_assumptions(self.ASSUMPTIONS, "cvc5", 60), [])


def setUpModule():  # pylint: disable=invalid-name
    """The contract's words, read as a build reads them."""
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with tempfile.TemporaryDirectory() as out:
        subprocess.run(["cmake", "-DHEADER=" + os.path.join(root, "cdf", "exponential.h"),
                        "-DOUTPUT_DIR=" + out, "-P",
                        os.path.join(root, "cmake", "vmqContract.cmake")], check=True)
        prove.WORDS = prove.Vocabulary(prove.read_tsv(os.path.join(out, "words.tsv"),
                                                      "word\tkind\tdefinition"))


class TableWords(unittest.TestCase):
    """How the proof reads the table's words, its last column and its libm rows."""

    def member(self, word, value):
        """Whether the solver puts the double VALUE in the class WORD."""
        return self.sat(prove.WORDS.member(word, prove.bv(bits(value))))

    def test_classes_are_their_patterns(self):
        nan, inf = math.nan, math.inf
        cases = [(">= 0", [0.0, -0.0, 5e-324, inf], [-5e-324, -inf, nan]),
                 ("finite < 0", [-5e-324, -1e308], [-0.0, -inf, 0.0, nan]),
                 ("NaN", [nan, -nan, double(0x7ff0000000000001)], [inf, -inf]),
                 ("+0", [0.0], [-0.0]), ("1e-20", [1e-20], [1e-20 * (1 + 2**-52)])]
        for word, inside, outside in cases:
            for v in inside:
                self.assertTrue(self.member(word, v), (word, v))
            for v in outside:
                self.assertFalse(self.member(word, v), (word, v))

    def test_a_range_of_t_runs_in_the_order_of_the_doubles(self):
        words = prove.WORDS
        for claim, inside, outside in [
                (("range", "-inf", "-0"), [-math.inf, -1.0, -0.0], [0.0, math.nan, 5e-324]),
                (("range", "+0", "+inf"), [0.0, 1.0, math.inf], [-0.0, -5e-324, math.nan]),
                (("range", "-1", "1"), [-1.0, -0.0, 0.0, 1.0], [-1.0000000000000002, math.inf])]:
            term = lambda v, claim=claim: prove.t_is(claim, prove.bv(bits(v)), words)
            for v in inside:
                self.assertTrue(self.sat(term(v)), (claim, v))
            for v in outside:
                self.assertFalse(self.sat(term(v)), (claim, v))

    @staticmethod
    def sat(term):
        out = subprocess.run(["cvc5", "--lang=smt2"], input="(set-logic QF_BV)(assert %s)"
                             "(check-sat)" % term, capture_output=True, text=True, check=True)
        return out.stdout.strip() == "sat"

    def test_claims_on_t(self):
        self.assertEqual(prove.quotient_claim("the sign test: no t"), ("none",))
        self.assertEqual(prove.quotient_claim("t = 0/0 = NaN"), ("value", "NaN"))
        self.assertEqual(prove.quotient_claim("-0 is not negative: t = +0"), ("value", "+0"))
        self.assertEqual(prove.quotient_claim("mu is not validated: t from +0 to +inf"),
                         ("range", "+0", "+inf"))
        self.assertIsNone(prove.quotient_claim("expm1 keeps P's relative precision"))

    def test_only_rows_of_libm_values_are_left_to_the_sampled_tests(self):
        words = prove.WORDS
        self.assertTrue(prove.libm_row(["1e-20", "1", "1e-20", "1", ""], words))
        for results in (["+0", "1"], ["-0", "1"], ["1", "+0"], ["NaN", "NaN"], ["-inf", "+inf"],
                        ["-expm1(t)", "exp(t)"], ["P(1,1)", "Q(1,1)"]):
            self.assertFalse(prove.libm_row(["> 0", "+0"] + results + [""], words), results)


if __name__ == "__main__":
    unittest.main(verbosity=2)
