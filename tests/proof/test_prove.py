#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Tests of the proof where it could pass without proving anything.

The lifter's meaning of each instruction is checked against the machine:
small functions compiled here with gcc and clang (and clang's IR of them)
are lifted and evaluated by the solver at a grid of inputs in every
rounding mode, and must give what the same functions give when called
(ctypes, fesetround). An instruction the lifter does not model must stop
it, naming the instruction; a vacuous property (an empty class, or
assumptions that contradict each other) must be reported, not proven.

    python3 tests/proof/test_prove.py     (needs gcc, clang, cvc5, objdump)
"""

import ctypes
import ctypes.util
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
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
GRID = [0.0, -0.0, 1.0, -1.0, 3.0, 0.1, 5e-324, -5e-324, 1e308, -1e308, math.inf, -math.inf,
        math.nan]
FLAGS = ["-O2", "-fPIC", "-shared", "-fno-plt", "-frounding-math", "-ftrapping-math"]
FE = {"FE_TONEAREST": 0, "FE_DOWNWARD": 0x400, "FE_UPWARD": 0x800, "FE_TOWARDZERO": 0xC00}


def bits(d):
    return struct.unpack("<Q", struct.pack("<d", d))[0]


def double(u):
    return struct.unpack("<d", struct.pack("<Q", u))[0]


class Lifted(unittest.TestCase):
    """Lifted code gives what the machine gives."""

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
        ir = os.path.join(cls.work, "cases.ll")
        subprocess.run(["clang", "-O2", "-frounding-math", "-ftrapping-math", "-S", "-emit-llvm",
                        "-o", ir, source], check=True)
        with open(ir, encoding="utf-8") as f:
            cls.ir = f.read()
        cls.libm = ctypes.CDLL(ctypes.util.find_library("m"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def machine(self, library, function, mode):
        fn = getattr(ctypes.CDLL(library), function)
        fn.restype, fn.argtypes = ctypes.c_double, [ctypes.c_double, ctypes.c_double]
        results = {}
        for x in GRID:
            for mu in GRID:
                self.libm.fesetround(FE[mode[2]])
                r = fn(x, mu)
                self.libm.fesetround(0)
                results[(bits(x), bits(mu))] = bits(r)
        return results

    def lifted(self, lift, mode):
        """The lifted function's result at every pair of the grid, by one
        solver run: every pair is its own copy, with its inputs written
        in, so that the solver folds each."""
        ctx = prove.Context(mode[1])
        asserted, names, pinned = [], {}, {}
        for i, x in enumerate(GRID):
            for j, mu in enumerate(GRID):
                xn, mun = ctx.fresh("x"), ctx.fresh("mu")
                pinned[xn], pinned[mun] = prove.bv(bits(x)), prove.bv(bits(mu))
                paths = lift(ctx, xn, mun)
                result = ctx.fresh("r_%d_%d" % (i, j))
                asserted.append(prove.conj(["(=> %s (= %s %s))" % (prove.conj(p.condition),
                                                                     result, p.result)
                                            for p in paths]))
                names[result] = (bits(x), bits(mu))
        verdict, values = prove.solve("z3", ctx.text([], asserted, False, list(names),
                                                       pinned=pinned), 120)
        self.assertEqual(verdict, "sat")
        return {names[n]: values[n] for n in names}

    def check(self, label, lift, library, function):
        for mode in prove.MODES:
            want = self.machine(library, function, mode)
            got = self.lifted(lift, mode)
            for key, value in want.items():
                w, g = double(value), double(got[key])
                alike = (math.isnan(w) and math.isnan(g)) or value == got[key]
                self.assertTrue(alike, "%s %s in %s at x=%s mu=%s: the machine gives %s, the "
                                "lifted code %s" % (label, function, mode[0], double(key[0]).hex(),
                                                    double(key[1]).hex(), w.hex(), g.hex()))

    def test_x86_64_instructions_mean_what_the_machine_does(self):
        for compiler, library in self.libraries.items():
            for function in FUNCTIONS:
                with self.subTest(compiler=compiler, function=function):
                    self.check(compiler, lambda ctx, x, mu, f=function, lib=library:
                               prove.lift_x86(ctx, lib, f, x, mu), library, function)

    def test_llvm_ir_means_what_clang_compiles_it_to(self):
        for function in FUNCTIONS:
            with self.subTest(function=function):
                self.check("IR", lambda ctx, x, mu, f=function: prove.lift_ir(ctx, self.ir, f, x, mu),
                           self.libraries["clang"], function)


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
            prove.lift_x86(prove.Context("RNE"), library, function, "x", "mu")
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
                            "no section of the file holds")

    def test_a_loop(self):
        self.assert_refused("double f(double x, double mu) { while (x > mu) x = x / 2.0 - mu; "
                            "return x; }", "f", "loops are not modelled")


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


def setUpModule():  # pylint: disable=invalid-name
    """The contract's words, read as a build reads them."""
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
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
