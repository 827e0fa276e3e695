#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Proves the contract of cdf/exponential.h on the code that ships.

Each target is a build directory (its cdf/libvmq.so.1 and, for a clang
build, the LLVM IR of the same compile) or a file: a shared object,
stripped or not, a program, an object file or a static library. Each file
is read as the dynamic loader maps it (loaded.py), its functions' bytes
decoded by GNU objdump and llvm-objdump, which must agree, and lifted into
SMT-LIB. x and mu are 64-bit vectors, so every bit pattern is covered, NaN
payloads included; each instruction means what its ISA's table says
(proof/<isa>/lift.py: x86_64, arm64, armel, armhf, i386, mipsel,
mips64el, ppc64el, riscv64, s390x) or the IR model, and any other stops the lift, naming it.
exp and expm1 are uninterpreted functions bound only by the header's
table of assumptions, which must be satisfiable at each argument it names.
The lifted model is run with the platform's exp and expm1 on a grid in
every mode and compared with the library as loaded, on its own machine
(qemu-user for another ISA): a model that is not the library is refused.

The properties are the header's own: every row of its exact-results table
but those whose results are libm's own values (those rest on libm's
accuracy, and the sampled tests keep them), and the claims of its Method and
Flags paragraphs. Each is decided in each of the four C rounding modes. A
property holds when every solver asked finds its negation unsatisfiable,
and each has a twin, the claim itself, which must be satisfiable, so that
an empty class fails. Known-false controls, decided the same way, must be
refuted, so that a solver that lies fails the run. A refuted property
prints the counterexample in hex-float and replays it on the real library.

Speed. A property about the code is first decided with the division's
result left free (with, for a row, what the row says of t, which a separate
property proves of IEEE's division): what holds for any quotient holds for
the real one. Only where that fails is the full division given to the
solver, which then finds a real counterexample or proves the property. A
twin is decided at one input of its class, found first. Properties are
decided in groups, one solver run each, and singly where a group fails.
Targets that compile to the same code give the same solver texts, word for
word: each text is run once per solver and time limit, and a repeat takes
the first run's verdict (the summary counts them).

    python3 proof/prove.py TARGET... [--jobs N] [--solver cvc5|z3|cvc5,z3]
    python3 proof/prove.py --mutants BUILD_DIR...

--mutants plants each fault of MUTANTS in a copy of the source, configures
it with BUILD_DIR's whole cache, builds it, and fails unless the proof
refutes every one with a counterexample (or, for a fault that names it,
refuses the lift with its words), or the compiler gave the fault the
same code as the source, or NO_FAULT says the fault is none on the ISA and
every property holds of it: the proof's own test.

Needs: python3, binutils (objdump, ld, ar), llvm (llvm-objdump), cc, cvc5
and/or z3, z3 (the model run), cmake; for the IR, a clang build; for
another ISA, its row's packages (cmake/toolchains/targets.txt: its gcc,
binutils and qemu-user). A check that cannot run says so and fails.
"""

import argparse
import concurrent.futures
import ctypes.util
import functools
import hashlib
import json
import os
import re
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)  # the source tree
sys.path.insert(0, HERE)
# test_prove.py reads loaded through this module; the model run reads READS.
import loaded  # noqa: E402  pylint: disable=wrong-import-position
from loaded import Image, LoadError  # noqa: E402  pylint: disable=wrong-import-position
import lifting  # noqa: E402  pylint: disable=wrong-import-position
from lifting import (  # noqa: E402  pylint: disable=wrong-import-position
    FP_MINUS_ONE, FP_ONE, LIBM, ONE, SIGN, LiftError, Path, arithmetic, bv, compare, conj, disj,
    flip, fp, is_snan, libm, negative, same_value)

# The four C rounding modes: name, SMT-LIB's name, fenv.h's macro.
MODES = [("to-nearest", "RNE", "FE_TONEAREST"), ("upward", "RTP", "FE_UPWARD"),
         ("downward", "RTN", "FE_DOWNWARD"), ("toward-zero", "RTZ", "FE_TOWARDZERO")]
FUNCTIONS = {"P": "vmq_cdf_exponential_P", "Q": "vmq_cdf_exponential_Q"}


# ---------------------------------------------------------------- SMT-LIB

class Context:
    """The declarations and definitions of one solver run. A definition goes
    to the solver only where the run uses its name. An input-dependent
    arithmetic result is `abstract`: left out of an abstract run, where its
    bit pattern is free."""

    def __init__(self, rounding):
        self.rounding = rounding  # RNE, RTP, RTN or RTZ
        self.definitions = {}  # name: [declaration, assertions...]
        self.abstract = set()
        self.results = {}  # a value term: the name of its bit pattern
        self.counter = 0
        self.legacy_nan = False  # set by a lifter for MIPS's legacy NaN encoding

    def fresh(self, prefix):
        self.counter += 1
        name = "%s_%d" % (prefix, self.counter)
        self.definitions[name] = ["(declare-const %s (_ BitVec 64))" % name]
        return name

    def define(self, name, term):
        self.definitions[name].append("(assert %s)" % term)

    def fp_result(self, prefix, value):
        """A bit pattern whose double is VALUE (any NaN pattern for a NaN).
        The same value always gets the same pattern, so a property's
        expected result that computes what the code computes shares its bits."""
        if value not in self.results:
            bits = self.fresh(prefix)
            self.define(bits, "(= %s %s)" % (fp(bits), value))
            # An operation's NaN is quiet, in the ISA's encoding.
            self.define(bits, "(not %s)" % is_snan(bits, self.legacy_nan))
            if any(n in self.definitions and n != bits
                   for n in re.findall(r"[A-Za-z_]\w*", value)):
                self.abstract.add(bits)
            self.results[value] = bits
        return self.results[value]

    def text(self, assumptions, asserted, abstract, get=(), pinned=None, realistic=False,
             check="(check-sat)"):
        """A run: the definitions ASSERTED needs, the header's assumptions at
        each libm call it reaches, and ASSERTED, then CHECK. PINNED gives
        some names constant values, written in their place so that the
        solver folds what they reach."""
        wanted, lines, calls, pending = set(), [], set(), "\n".join(list(asserted) + list(get))
        while pending:
            more = []
            for name in sorted(set(re.findall(r"[A-Za-z_][\w]*", pending)) - wanted,
                               key=lambda n: self.definitions.get(n, [""])[0]):
                if name in self.definitions:
                    wanted.add(name)
                    # An abstract result keeps all but its value.
                    more += self.definitions[name][2 if abstract and name in self.abstract else 1:]
            for call in re.findall(r"\(libm_(\w+) (\w+|\([^()]*\))\)", pending):
                if call not in calls:
                    calls.add(call)
                    more.append("(assert %s)" % libm_axioms(assumptions, *call))
                    if realistic:
                        more.append("(assert %s)" % libm_shape(*call))
            lines += more
            pending = "\n".join(more)
        out = ["(set-logic ALL)", "(set-option :produce-models true)"]
        out += ["(declare-fun libm_%s ((_ BitVec 64)) (_ BitVec 64))" % f for f in LIBM]
        if self.rounding == "rm":  # any of the four C modes
            out += ["(declare-const rm RoundingMode)",
                    "(assert (or %s))" % " ".join("(= rm %s)" % m[1] for m in MODES)]
        out += [self.definitions[n][0] for n in self.definitions if n in wanted]
        out += lines + ["(assert %s)" % a for a in asserted] + [check]
        if get:
            out.append("(get-value (%s))" % " ".join(get))
        text = "\n".join(out) + "\n"
        if pinned:
            text = re.sub(r"\(declare-const (\w+) [^\n]*\n",
                          lambda m: "" if m.group(1) in pinned else m.group(0), text)
            # Only the words that could be pinned names are looked up (a
            # grid's run pins thousands, in millions of words).
            stems = sorted({re.sub(r"_\d+$", "", name) for name in pinned})
            word = r"(?<!\w)(?:%s)(?:_\d+)?(?!\w)" % "|".join(map(re.escape, stems))
            text = re.sub(word, lambda m: pinned.get(m.group(0), m.group(0)), text)
        return text


def libm_axioms(assumptions, function, argument):
    """The header's table of assumptions (argument | exp | expm1), at one
    call of FUNCTION."""
    column = {"exp": 1, "expm1": 2}[function]
    clauses = []
    for row in assumptions:
        clauses.append("(=> %s %s)" % (WORDS.member(row[0], argument),
                                       WORDS.member(row[column], libm(function, argument))))
    return conj(clauses)


def libm_shape(function, argument):
    """Not an assumption: the shape of the real exp and expm1 (expm1 keeps
    the sign of its argument and stays above -1; exp is not negative and
    lies on the side of 1 its argument's sign says), asked of a
    counterexample first, so that replaying it on the real library shows
    the fault."""
    t, r = fp(argument), fp(libm(function, argument))
    if function == "expm1":
        return ("(=> (not (fp.isNaN %s)) (and (= (fp.isNegative %s) (fp.isNegative %s)) "
                "(fp.geq %s %s)))" % (t, t, r, r, FP_MINUS_ONE))
    return ("(=> (not (fp.isNaN %s)) (and (not (fp.isNegative %s)) (=> (fp.lt %s (_ +zero 11 53)) "
            "(fp.leq %s %s)) (=> (fp.gt %s (_ +zero 11 53)) (fp.geq %s %s))))"
            % (t, r, t, r, FP_ONE, t, r, FP_ONE))


# ---------------------------------------------------------------- lifters

isa = lifting.isa  # the lifter of an instruction set, by name


@lifting.per_file
def isa_of(path):
    try:
        return isa(Image(path).isa)
    except LoadError as e:
        raise LiftError(str(e)) from e


def lift_file(ctx, path, function, x, mu):
    """Every path through FUNCTION of the file at PATH, by its ISA's lifter."""
    return isa_of(path).lift(ctx, path, function, x, mu)


# ---------------------------------------------------------------- LLVM IR

IR_PREDICATES = {
    "olt": "{lt}", "ole": "(or {lt} {eq})", "ogt": "(fp.gt {a} {b})", "oge": "(fp.geq {a} {b})",
    "oeq": "{eq}", "one": "(not (or {u} {eq}))", "ord": "(not {u})", "uno": "{u}",
    "ult": "(or {u} {lt})", "ule": "(or {u} {lt} {eq})", "ugt": "(or {u} (fp.gt {a} {b}))",
    "uge": "(or {u} (fp.geq {a} {b}))", "ueq": "(or {u} {eq})", "une": "(not {eq})",
}
IR_ROUNDING = {"round.dynamic": None, "round.tonearest": "RNE", "round.upward": "RTP",
               "round.downward": "RTN", "round.towardzero": "RTZ"}


def ir_constant(text):
    if text.startswith("0x"):
        return bv(int(text, 16))
    return bv(struct.unpack("<Q", struct.pack("<d", float(text)))[0])


def lift_ir(ctx, ir, function, x, mu):
    """Every path through FUNCTION of the LLVM IR text, for inputs x, mu."""
    m = re.search(r"^define [^@]*@%s\(double [^%%]*%%(\d+), double [^%%]*%%(\d+)\)[^{]*\{\n(.*?)^\}"
                  % re.escape(function), ir, re.M | re.S)
    if not m:
        raise LiftError("the IR has no function %s(double, double)" % function)
    blocks, label = {}, str(int(m.group(2)) + 1)  # the entry block's implicit name
    entry = label
    for line in m.group(3).splitlines():
        line = line.split(";")[0].strip()
        if re.fullmatch(r"\w+:", line):
            label = line[:-1]
        elif line:
            blocks.setdefault(label, []).append(line)
    work = [(entry, None, {"%" + m.group(1): x, "%" + m.group(2): "MU"}, Path())]
    paths = []
    while work:
        label, came_from, values, path = work.pop()
        if len(paths) > 16 or label not in blocks:
            raise LiftError("a loop or a missing block %s in %s" % (label, function))

        def value(token):
            if not token.startswith("%"):
                return ir_constant(token)
            if token not in values:
                raise LiftError("%s uses %s before it is defined" % (function, token))
            if values[token] == "MU":
                path.reads_mu = True
                return mu
            return values[token]

        for line in blocks[label]:
            target, rhs = re.fullmatch(r"(?:(%\w+) = )?(.*)", line).groups()
            rhs = re.sub(r"^(tail |musttail |notail )?call ", "call ", rhs)
            # Attributes, and metadata such as branch weights (!prof): no
            # meaning for what the instruction computes.
            rhs = re.sub(r"(, ![\w.]+ !\d+)+$", "", rhs)
            if re.match(r"call void @llvm\.dbg\.(value|declare|label)\(", rhs):
                continue  # debug information: where a value lives, no computation
            rhs = re.sub(r"( #\d+)+$|\b(noundef|nofpclass\([^)]*\)) ", "", rhs)
            fast = re.match(r"\w+ ((?:nnan|ninf|nsz|arcp|contract|afn|reassoc|fast) )+", rhs)
            if fast:
                raise LiftError("fast-math flags in '%s' of %s: they void IEEE semantics"
                                % (line, function))
            if g := re.fullmatch(r"fneg double (\S+)", rhs):
                values[target] = flip(value(g.group(1)))
            elif g := re.fullmatch(r"call i1 @llvm\.experimental\.constrained\.fcmp(s?)\.f64\(double "
                                   r"(\S+), double (\S+), metadata !\"(\w+)\", metadata "
                                   r"!\"fpexcept\.\w+\"\)", rhs):
                values[target] = ir_compare(path, g.group(4), value(g.group(2)), value(g.group(3)),
                                            g.group(1) == "")
            elif g := re.fullmatch(r"call double @llvm\.experimental\.constrained\.f(div|mul|add|"
                                   r"sub)\.f64\(double (\S+), double (\S+), metadata !\"([\w.]+)\", "
                                   r"metadata !\"fpexcept\.\w+\"\)", rhs):
                if g.group(4) not in IR_ROUNDING:
                    raise LiftError("the rounding %s in %s" % (g.group(4), function))
                values[target] = arithmetic(ctx, path, g.group(1), value(g.group(2)),
                                            value(g.group(3)), IR_ROUNDING[g.group(4)] or ctx.rounding)
            elif g := re.fullmatch(r"(f(?:div|mul|add|sub|cmp)) (?:\w+ )?double \S+, \S+", rhs):
                # Outside strictfp LLVM takes every operation to round to
                # nearest and to raise no flag, so it may fold (-x)/mu into
                # -(x/mu) or move a comparison: what such IR computes in a
                # directed mode is not what the code it becomes computes.
                # Clang emits it where it ignores -frounding-math and
                # -ftrapping-math for the target (clang 15 and older on
                # arm64 and riscv64).
                raise LiftError("the IR's %s in %s is not constrained: the compiler takes it to "
                                "round to nearest and to raise no flag, which the contract's "
                                "directed modes and flags do not allow" % (g.group(1), function))
            elif g := re.fullmatch(r"call double @(\w+)\(double (\S+)\)", rhs):
                if g.group(1) not in LIBM or path.call is not None:
                    raise LiftError("a call of %s in %s: the functions call exp or expm1, once"
                                    % (g.group(1), function))
                argument = value(g.group(2))
                path.call = (g.group(1), argument, libm(g.group(1), argument))
                values[target] = path.call[2]
            elif g := re.fullmatch(r'call double asm sideeffect "", "=[fwx],0(?:,~\{\w+\})*"'
                                   r'\(double (\S+)\)', rhs):
                # An empty asm that hides a value from the optimiser: the
                # value. On x86 clang lists the flags, the x87 status word
                # and the direction flag as clobbered by any asm; an empty
                # one changes none of them.
                values[target] = value(g.group(1))
            elif g := re.fullmatch(r'call \{ i64, i64 \} asm sideeffect "frflags \$1\\0A\\09flt\.d '
                                   r'\$0, \$2, \$3\\0A\\09fsflags \$1", "=&r,=&r,f,f"\(double '
                                   r'(\S+), double (\S+)\)', rhs):
                # RISC-V's quiet comparison as the library writes it: flt.d
                # between a read and a write back of fflags, which take its
                # flags away again.
                less = ir_compare(path, "olt", value(g.group(1)), value(g.group(2)), False)
                path.invalid[-1] = path.divide_by_zero[-1] = "false"
                values[target] = ("flt.d", less)
            elif g := re.fullmatch(r"extractvalue \{ i64, i64 \} (%\w+), 0", rhs):
                if not isinstance(values.get(g.group(1)), tuple):
                    raise LiftError("an extractvalue of %s in %s" % (g.group(1), function))
                values[target] = values[g.group(1)]
            elif g := re.fullmatch(r"icmp (eq|ne) i64 (%\w+), 0", rhs):
                if not isinstance(values.get(g.group(2)), tuple):
                    raise LiftError("an icmp of %s in %s" % (g.group(2), function))
                less = values[g.group(2)][1]
                values[target] = "(not %s)" % less if g.group(1) == "eq" else less
            elif g := re.fullmatch(r"select i1 (\S+), double (\S+), double (\S+)", rhs):
                values[target] = "(ite %s %s %s)" % tuple(value(g.group(i)) for i in (1, 2, 3))
            elif g := re.fullmatch(r"phi double (.*)", rhs):
                incoming = dict((b, v) for v, b in re.findall(r"\[ ([^,]+), %(\w+) \]", g.group(1)))
                if came_from not in incoming:
                    raise LiftError("a phi with no value from block %s in %s" % (came_from, function))
                values[target] = value(incoming[came_from])
            elif g := re.fullmatch(r"br i1 (\S+), label %(\w+), label %(\w+)", rhs):
                condition, taken = value(g.group(1)), path.copy()
                taken.condition.append(condition)
                path.condition.append("(not %s)" % condition)
                work += [(g.group(2), label, dict(values), taken),
                         (g.group(3), label, dict(values), path)]
                break
            elif g := re.fullmatch(r"br label %(\w+)", rhs):
                work.append((g.group(1), label, dict(values), path))
                break
            elif g := re.fullmatch(r"ret double (\S+)", rhs):
                path.result = value(g.group(1))
                paths.append(path)
                break
            else:
                raise LiftError("the IR instruction '%s' in %s: the lifter does not model it"
                                % (line, function))
        else:
            raise LiftError("block %s of %s ends without a terminator" % (label, function))
    return paths


def ir_compare(path, predicate, a, b, quiet):
    if predicate not in IR_PREDICATES:
        raise LiftError("the comparison %s" % predicate)
    unordered, less, equal = compare(path, a, b, quiet)
    return IR_PREDICATES[predicate].format(a=fp(a), b=fp(b), u=unordered, lt=less, eq=equal)


# ---------------------------------------------------------------- the contract

def read_tsv(path, columns):
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    if not lines or lines[0] != columns:
        sys.exit("%s: missing, or its columns are not %r" % (path, columns))
    return [line.split("\t") for line in lines[1:]]


def number_bits(word):
    if not re.fullmatch(r"[-+]?[0-9.]+(e[-+]?[0-9]+)?", word):
        return None
    return struct.unpack("<Q", struct.pack("<d", float(word)))[0]


def order(bits):
    """A non-NaN pattern's place in the order of the doubles, -0 just below +0."""
    return bits if bits < SIGN else -(bits - SIGN) - 1


class Vocabulary:
    """The words of the contract's tables, as the build read them from
    cdf/exponential_words.txt (contract/words.tsv): a class is ranges of bit
    patterns, a relation the mask by which x's pattern differs from mu's, a
    result a tail's formula or the library's own result at a point. A
    decimal numeral that is no word is the class of its one double."""

    def __init__(self, rows):
        self.kind, self.ranges, self.mask, self.result = {}, {}, {}, {}
        for word, kind, definition in rows:
            self.kind[word] = kind
            if kind == "class":
                self.ranges[word] = [tuple(int(end, 16) for end in (r.split("-") * 2)[:2])
                                     for r in definition.split()]
            elif kind == "relation":
                self.mask[word] = int(definition, 16)
            else:
                tail, how, *at = definition.split()
                self.result[word] = (tail, how, tuple(number_bits(w) for w in at))

    def patterns(self, word):
        """The ranges of a class word or a numeral."""
        if word in self.ranges:
            return self.ranges[word]
        bits = None if word in self.kind else number_bits(word)
        if bits is None:
            sys.exit("the contract uses %r as a class: it is none (cdf/exponential_words.txt)"
                     % word)
        return [(bits, bits)]

    def member(self, word, bits):
        """BITS (a 64-bit term) is in the class WORD."""
        return ranges_member(self.patterns(word), bits)

    def is_libm_value(self, word):
        """A result given as a numeral is libm's own value."""
        return word not in self.kind and number_bits(word) is not None


def ranges_member(ranges, bits):
    return disj(["(= %s %s)" % (bits, bv(low)) if low == high else
                 "(and (bvuge %s %s) (bvule %s %s))" % (bits, bv(low), bits, bv(high))
                 for low, high in ranges])


WORDS = None  # the build's Vocabulary, set by prove()


def libm_row(row, words):
    """A row whose results are numerals gives libm's own values: it rests on
    libm's accuracy."""
    return any(words.is_libm_value(w) for w in row[2:4])


def quotient_claim(because):
    """What a row's last column says of t: ("none",), ("value", word) or
    ("range", low, high)."""
    if re.search(r"(^|: )no t$", because):
        return ("none",)
    m = re.search(r"(^|: )t from (\S+) to (\S+)$", because)
    if m:
        return ("range", m.group(2), m.group(3))
    m = re.search(r"(^|: |, so )t = (.* = )?(\S+)$", because)
    if m:
        return ("value", m.group(3))
    return None


def t_is(claim, bits, words):
    """The row's claim on t, as a predicate of t's bit pattern: t in a class,
    or from one pattern to another in the order of the doubles."""
    if claim[0] == "value":
        return words.member(claim[1], bits)
    low, high = (order(words.patterns(w)[0][0]) for w in claim[1:])
    ranges = []
    if low < 0:  # the negative side: magnitudes from -min(high, -1) - 1 up to -low - 1
        ranges.append((SIGN + max(-min(high, -1) - 1, 0), SIGN + min(-low - 1, 0x7FF0000000000000)))
    if high >= 0:
        ranges.append((max(low, 0), min(high, 0x7FF0000000000000)))
    return ranges_member(ranges, bits)


def spec_quotient(ctx, x, mu, rounding=None):
    """IEEE's t = (-x)/mu in the current mode (or ROUNDING), as a bit
    pattern. IEEE's negation flips the sign bit, NaN or not (an IEEE
    property below proves that this is fp.neg)."""
    return ctx.fp_result("div", "(fp.div %s %s %s)" % (rounding or ctx.rounding, fp(flip(x)),
                                                      fp(mu)))


def soft_float(program):
    """Whether the program's division is software (armel's __aeabi_ddiv):
    rounded to nearest in every mode, raising no flag."""
    return program.kind != "LLVM IR" and getattr(isa(program.kind), "SOFT_FLOAT", False)


def quotient(program, ctx, x, mu):
    """The t the header promises the program: IEEE's (-x)/mu, rounded in the
    current mode, or to nearest where the division is software."""
    return spec_quotient(ctx, x, mu, "RNE" if soft_float(program) else None)


# ---------------------------------------------------------------- properties

class Terms:
    """A property at some inputs: it holds if PREMISE implies CLAIM. ASSUMED
    holds by another property, and is given to the abstract run only; HINT
    narrows the search for the twin's input."""

    def __init__(self, premise, claim, inputs, assumed=(), hint=()):
        self.premise, self.claim, self.inputs = premise, claim, inputs
        self.assumed, self.hint = list(assumed), list(hint)


class Property:
    def __init__(self, subject, title, source, terms):
        self.subject, self.title, self.source, self.terms = subject, title, source, terms


def two_inputs(ctx, tag):
    return ctx.fresh("x%s" % tag), ctx.fresh("mu%s" % tag)


def code_properties(program, rows, words):
    """The header's properties of one lifted function (Program)."""
    P = program.tail == "P"
    props = []
    legacy = program.kind != "LLVM IR" and getattr(isa(program.kind), "LEGACY_NAN", False)

    def snan(bits):  # a signaling NaN in the ISA's encoding
        return is_snan(bits, legacy)

    def add(title, source, terms):
        props.append(Property(program.name, title, source, terms))

    def calls_iff_not_negative(ctx, tag):
        x, mu = two_inputs(ctx, tag)
        paths = program.lift(ctx, x, mu)
        called = disj([conj(p.condition) for p in paths if p.call])
        return Terms("true", "(= %s (not %s))" % (called, negative(x)), [x, mu])
    add("libm is called exactly when x is not negative", "Method", calls_iff_not_negative)

    def argument(ctx, tag):
        x, mu = two_inputs(ctx, tag)
        paths = program.lift(ctx, x, mu)
        t = quotient(program, ctx, x, mu)
        return Terms("(not %s)" % negative(x), conj(
            ["(=> %s %s)" % (conj(p.condition), same_value(p.call[1], t))
             for p in paths if p.call]), [x, mu])
    add("its argument is IEEE's (-x)/mu, rounded once %s" % (
        "to nearest (the division is software)" if soft_float(program) else "in the current mode"),
        "Method", argument)

    def result(ctx, tag):
        x, mu = two_inputs(ctx, tag)
        paths = program.lift(ctx, x, mu)
        want = lambda p: flip(libm("expm1", p.call[1])) if P else libm("exp", p.call[1])
        return Terms("(not %s)" % negative(x), conj(
            ["(=> %s %s)" % (conj(p.condition), "(= %s %s)" % (p.result, want(p)) if p.call
                             else "false") for p in paths]), [x, mu])
    add("P is expm1's result with its sign bit flipped" if P else
        "Q is exp's result as exp returns it", "Method", result)

    def constant(ctx, tag):
        x, mu = two_inputs(ctx, tag)
        paths = program.lift(ctx, x, mu)
        ok = lambda p: "false" if p.call or p.reads_mu else "(= %s %s)" % (p.result,
                                                                        bv(0 if P else ONE))
        return Terms(negative(x), conj(["(=> %s %s)" % (conj(p.condition), ok(p))
                                        for p in paths]), [x, mu])
    add("x < 0 gives %s without using mu or calling libm" % ("+0" if P else "1"), "Method",
        constant)

    def through_t(ctx, tag):
        x1, mu1 = two_inputs(ctx, tag + "a")
        x2, mu2 = two_inputs(ctx, tag + "b")
        terms = []
        for p in program.lift(ctx, x1, mu1):
            for q in program.lift(ctx, x2, mu2):
                pair = "(and %s %s)" % (conj(p.condition), conj(q.condition))
                if p.call and q.call:
                    # The same t: the same double, any NaN alike (as SMT-LIB's = of
                    # two floats is), said of the bits, where solvers reason faster.
                    terms.append("(=> (and %s %s) %s)" % (
                        pair, same_value(p.call[1], q.call[1]), same_value(p.result, q.result)))
                elif p.call or q.call:
                    terms.append("(not %s)" % pair)
        return Terms("(and (not %s) (not %s))" % (negative(x1), negative(x2)), conj(terms),
                     [x1, mu1, x2, mu2], hint=["(= %s %s)" % (x1, x2), "(= %s %s)" % (mu1, mu2)])
    add("past the sign test the result depends on x and mu only through t", "Method", through_t)

    def quiet_comparison(ctx, tag):
        x, mu = two_inputs(ctx, tag)
        terms = []
        for p in program.lift(ctx, x, mu):
            invalid = disj([p.invalid[i] for i, (op, _) in enumerate(p.operations)
                            if op == "compare"])
            # As the caller sees it: a comparison whose flags the code
            # takes back (RISC-V's fsflags) raises nothing.
            terms.append("(=> %s %s)" % (conj(p.condition), "(=> %s %s)" % (invalid, snan(x))
                                         if p.flags_known else "false"))
        return Terms("true", conj(terms), [x, mu])
    add("the sign test raises invalid for no x but a signaling NaN, and nothing else",
        "Flags", quiet_comparison)

    def division_flags(ctx, tag):
        x, mu = two_inputs(ctx, tag)
        fx, fmu = fp(x), fp(mu)
        dz = "(and (not (fp.isNaN %s)) (not (fp.isInfinite %s)) (fp.gt %s (_ +zero 11 53)) " \
             "(fp.isZero %s))" % (fx, fx, fx, fmu)
        invalid = "(or %s %s (and (fp.isZero %s) (fp.isZero %s)) (and (fp.isInfinite %s) " \
                  "(fp.isInfinite %s)))" % (snan(x), snan(mu), fx, fmu, fx, fmu)
        if soft_float(program):
            dz = invalid = "false"
        terms = []
        for p in program.lift(ctx, x, mu):
            # As the caller sees them, the sign test's with the division's:
            # a sign test that quiets x (s390x's ltdbr) raises invalid for a
            # signaling x itself, and the division then raises nothing for
            # it. A software division's routine is alone in raising none.
            counted = [i for i, (op, _) in enumerate(p.operations)
                              if op != "compare" or not soft_float(program)]
            raised = (disj([p.divide_by_zero[i] for i in counted]),
                      disj([p.invalid[i] for i in counted]))
            terms.append("(=> %s %s)" % (conj(p.condition), "(and (= %s %s) (= %s %s))" % (
                raised[0], dz, raised[1], invalid) if p.flags_known else "false"))
        return Terms("(not %s)" % negative(x), conj(terms), [x, mu])
    add("the software division raises no flag" if soft_float(program) else
        "the sign test and the division raise invalid for 0/0, inf/inf and a signaling NaN, "
        "and divide-by-zero for finite x > 0 and mu = +-0", "Flags", division_flags)

    for number, row in enumerate(rows, 1):
        if not libm_row(row, words):
            add("row %d: x %s, mu %s: %s = %s, %s" % (number, row[0], row[1], program.tail,
                                                      row[2 if P else 3], row[4].split(": ")[-1]),
                "exact results", functools.partial(row_terms, program, row, words))
    return props


def row_premise(row, x, mu, words):
    if words.kind.get(row[0]) == "relation":
        return conj(["(= %s (bvxor %s %s))" % (x, mu, bv(words.mask[row[0]])),
                     words.member(row[1], mu)])
    return conj([words.member(row[0], x), words.member(row[1], mu)])


def row_terms(program, row, words, ctx, tag):
    """A row of the exact-results table, for one tail of the code."""
    P = program.tail == "P"
    word, claim_t = row[2 if P else 3], quotient_claim(row[4])
    if claim_t is None:
        sys.exit("the row %s | %s says nothing of t: %r" % (row[0], row[1], row[4]))
    x, mu = two_inputs(ctx, tag)
    paths = program.lift(ctx, x, mu)
    assumed = []
    if word in words.result:
        tail, how, at = words.result[word]
        if tail != program.tail:
            sys.exit("the row %s | %s gives %s the result %r of %s" % (row[0], row[1],
                                                                       program.tail, word, tail))
        if how == "formula":
            r = libm("expm1" if P else "exp", quotient(program, ctx, x, mu))
            want = lambda result: same_value(result, flip(r) if P else r)
        else:  # the library's own result at a point
            r = ctx.fresh("at")
            ctx.define(r, conj(["(=> %s (= %s %s))" % (conj(p.condition), r, p.result)
                                for p in program.lift(ctx, bv(at[0]), bv(at[1]))]))
            want = lambda result: same_value(result, r)
    else:
        want = lambda result: words.member(word, result)
    if claim_t[0] != "none":  # what the row says of IEEE's t, proven by ieee_properties
        assumed.append(t_is(claim_t, quotient(program, ctx, x, mu), words))
    terms = []
    for p in paths:
        if claim_t[0] == "none":
            t_claim = "false" if p.call else "true"
        else:
            t_claim = t_is(claim_t, p.call[1], words) if p.call else "false"
        terms.append("(=> %s (and %s %s))" % (conj(p.condition), want(p.result), t_claim))
    return Terms(row_premise(row, x, mu, words), conj(terms), [x, mu], assumed=assumed)


def ieee_properties(rows, words):
    """Facts of IEEE arithmetic the header states or the code properties
    lean on: what each row says of t, for IEEE's (-x)/mu; that -(x/mu)
    rounds the other way in the directed modes; that negation is a sign
    flip."""
    props = []
    for number, row in enumerate(rows, 1):
        claim_t = quotient_claim(row[4])
        if libm_row(row, words) or claim_t is None or claim_t[0] == "none":
            continue

        def t_of_row(ctx, tag, row=row, claim_t=claim_t):
            x, mu = two_inputs(ctx, tag)
            return Terms(row_premise(row, x, mu, words),
                         t_is(claim_t, spec_quotient(ctx, x, mu), words), [x, mu])
        props.append(Property("IEEE 754", "row %d: x %s, mu %s: %s" % (
            number, row[0], row[1], row[4].split(": ")[-1]), "exact results", t_of_row))

    def other_way(ctx, tag):
        x, mu = two_inputs(ctx, tag)
        other = "(ite (= {0} RTP) RTN (ite (= {0} RTN) RTP {0}))".format(ctx.rounding)
        return Terms("true", "(= (fp.neg (fp.div %s %s %s)) (fp.div %s %s %s))" % (
            ctx.rounding, fp(x), fp(mu), other, fp(flip(x)), fp(mu)), [x, mu])
    props.append(Property("IEEE 754", "-(x/mu) is t in round-to-nearest and toward zero, and "
                          "(-x)/mu rounded the other way in the directed modes", "Method",
                          other_way))

    def sign_flip(ctx, tag):
        x, mu = two_inputs(ctx, tag)
        return Terms("true", "(= (fp.neg %s) %s)" % (fp(x), fp(flip(x))), [x, mu])
    props.append(Property("IEEE 754", "negation is the sign bit flipped", "Method", sign_flip))
    return props


# ---------------------------------------------------------------- deciding

# Solver runs already made, by the solver's executable, the time limit and
# the text (its SHA-256). Builds that compile to the same code (a static
# library's object and the shared library, -march levels that change
# nothing here) give the same text, word for word, and a solver's verdict
# on a text is its verdict: such a run is answered from the first one, as
# it runs or once it has. The executable is part of the key, so a solver
# put first on PATH is a new solver.
SOLVED = {}
SOLVED_LOCK = threading.Lock()
SOLVER_RUNS = {"made": 0, "repeated": 0}  # in this process
THREAD_RUNS = threading.local()  # in this thread, since prove() last reset them


def solve(solver, text, timeout):
    """'sat' with the model's values, 'unsat', or 'unknown' with the output."""
    key = (shutil.which(solver) or solver, timeout, hashlib.sha256(text.encode()).digest())
    with SOLVED_LOCK:
        earlier = SOLVED.get(key)
        if earlier is None:
            SOLVED[key] = mine = concurrent.futures.Future()
        kind = "made" if earlier is None else "repeated"
        SOLVER_RUNS[kind] += 1
    setattr(THREAD_RUNS, kind, getattr(THREAD_RUNS, kind, 0) + 1)
    if earlier is None:
        try:
            mine.set_result(run_solver(solver, text, timeout))
        except BaseException as e:
            mine.set_exception(e)
            raise
        earlier = mine
    verdict, values = earlier.result()
    return verdict, dict(values) if isinstance(values, dict) else values


def run_solver(solver, text, timeout):
    """One run of SOLVER on TEXT (solve)."""
    with tempfile.NamedTemporaryFile("w", suffix=".smt2", delete=False) as f:
        f.write(text)
    command = {"cvc5": ["cvc5", "--lang=smt2", "--tlimit=%d" % (timeout * 1000), f.name],
               "z3": ["z3", "-T:%d" % timeout, f.name]}[solver]
    try:
        out = subprocess.run(command, capture_output=True, text=True, check=False).stdout
    finally:
        os.unlink(f.name)
    verdict = out.split("\n", 1)[0].strip()
    if verdict not in ("sat", "unsat"):
        return "unknown", out.strip()[:500]
    values = {}
    for name, literal in re.findall(r"\(\s*(\w+)\s+(#b[01]+|#x[0-9a-fA-F]+|round\w+|R[NT][EPNZ])"
                                   r"\s*\)", out):
        values[name] = (MODE_NAMES[literal] if literal in MODE_NAMES else
                        int(literal[2:], 2 if literal[1] == "b" else 16))
    return verdict, values


MODE_NAMES = {"roundNearestTiesToEven": MODES[0], "roundTowardPositive": MODES[1],
              "roundTowardNegative": MODES[2], "roundTowardZero": MODES[3],
              "RNE": MODES[0], "RTP": MODES[1], "RTN": MODES[2], "RTZ": MODES[3]}


# Inputs a counterexample is looked for at first, each in every mode: the
# boundaries of the table and a few quotients that are inexact. With both
# inputs given, the solver folds the division instead of reasoning about it.
PROBES = [(a, b) for a in (0.0, -0.0, 1.0, 2.0, 5e-324, 1.7976931348623157e308, float("inf"),
                           float("nan"))
          for b in (1.0, -1.0, 3.0, 0.0, -0.0, 5e-324, float("inf"), float("-inf"))]


def probe(ctx, assumptions, violation, t, solver, timeout):
    """A counterexample at one of the PROBES, with exp and expm1 shaped as
    the real ones, if there is one: ("sat", values) or ("unknown", {})."""
    if len(t.inputs) != 2:
        return "unknown", {}
    for mode in MODES:
        for a, b in PROBES:
            pinned = {t.inputs[0]: bv(double_bits(a)), t.inputs[1]: bv(double_bits(b)),
                      "rm": mode[1]}
            v, _ = solve(solver, ctx.text(assumptions, [violation], False, pinned=pinned,
                                          realistic=True), timeout)
            if v == "sat":
                return "sat", {"rm": mode, t.inputs[0]: double_bits(a),
                               t.inputs[1]: double_bits(b)}
    return "unknown", {}


def double_bits(d):
    return struct.unpack("<Q", struct.pack("<d", d))[0]


def decide(props, assumptions, solver, timeout, first_refutation=False):
    """Decides PROPS in every mode at once, in one solver run for the claims
    and one per mode for the twins, and singly where a group run fails.
    Returns [(property, verdict, details)]: proven; REFUTED, with the
    counterexample (mode, inputs); VACUOUS, with the mode; UNDECIDED. With
    FIRST_REFUTATION, the first refutation ends every run of the proof."""
    ctx = Context("rm")
    terms = [p.terms(ctx, "_%d" % i) for i, p in enumerate(props)]
    violations = ["(and %s (not %s))" % (t.premise, t.claim) for t in terms]
    assumed = [["(=> %s %s)" % (t.premise, a) for a in t.assumed] for t in terms]
    outcomes = {}
    run = ctx.text(assumptions, [disj(violations)] + sum(assumed, []), True)
    if solve(solver, run, timeout)[0] != "unsat":  # singly, with the division where need be
        for i, t in enumerate(terms):
            if solve(solver, ctx.text(assumptions, [violations[i]] + assumed[i], True),
                     timeout)[0] == "unsat":
                continue
            v, values = ("unknown", {})
            if first_refutation:  # the planted faults' runs look at the probes first
                v, values = probe(ctx, assumptions, violations[i], t, solver, timeout)
            if v != "sat":  # the whole division
                v, values = solve(solver, ctx.text(assumptions, [violations[i]], False,
                                                   ["rm"] + t.inputs), timeout)
                if v == "sat":  # a counterexample with exp and expm1 shaped as the real ones
                    shaped = solve(solver, ctx.text(assumptions, [violations[i]], False,
                                                    ["rm"] + t.inputs, realistic=True), timeout)
                    v, values = shaped if shaped[0] == "sat" else (v, values)
            if v == "sat":
                outcomes[i] = ("REFUTED", (values.get("rm"), [values.get(n) for n in t.inputs]))
                if first_refutation:
                    return [(props[i],) + outcomes[i]]
            elif v != "unsat":
                outcomes[i] = ("UNDECIDED", values)
    # The twins: an input of each premise, then in each mode each claim there.
    inputs = [n for t in terms for n in t.inputs]
    v, witness = solve(solver, ctx.text(assumptions, [conj([t.premise] + t.hint) for t in terms],
                                        True, inputs), timeout)
    for mode in MODES:
        pinned = {n: bv(witness[n]) for n in inputs if v == "sat" and n in witness}
        pinned["rm"] = mode[1]
        twins = [conj([t.premise, t.claim]) for t in terms]
        if v == "sat" and solve(solver, ctx.text(assumptions, twins, False, pinned=pinned),
                                timeout)[0] == "sat":
            continue
        for i, t in enumerate(terms):
            if i not in outcomes and solve(solver, ctx.text(assumptions, [twins[i]], False,
                                                            pinned={"rm": mode[1]}),
                                           timeout)[0] != "sat":
                outcomes[i] = ("VACUOUS", mode[0])
    return [(p,) + outcomes.get(i, ("proven", None)) for i, p in enumerate(props)]


# ---------------------------------------------------------------- the model run

# Inputs at which a lifted model is run and compared with the machine: the
# classes' boundaries, an inexact quotient, a signaling NaN (the quiet and
# the signaling comparison differ there only).
GRID = [0.0, -0.0, 1.0, -1.0, 3.0, 0.1, 5e-324, -5e-324, 1e308, -1e308, float("inf"),
        float("-inf"), float("nan")]
GRID_BITS = [double_bits(d) for d in GRID] + [0x7FF0000000000001]


MACHINE_BUILT = threading.Lock()


class CannotRun(Exception):
    """A check that cannot run here, in one sentence naming the package
    that it needs: the proof fails, saying what was not checked."""


class Machine:
    """Where code of one ISA runs: the C compiler that builds machine.c and
    replay.c for it, the command that runs what it builds (empty on the
    host; qemu-user and the cross root's loader for another ISA, as the
    cross matrix runs the suite), the file name of its libm, and the
    Debian packages that bring the compiler and the runner."""

    def __init__(self, name, cc, runner, libm_file, packages="gcc", libraries=("-ldl",),
                 suffix="", tools=()):
        self.name, self.cc, self.runner, self.libm = name, cc, runner, libm_file
        self.packages, self.libraries, self.suffix = packages, list(libraries), suffix
        self.tools = tools  # what the runner runs besides (wine)

    def cannot_run(self):
        """Why nothing can be built or run for this machine here, or None."""
        if not shutil.which(self.cc[0]):
            return "%s is not installed (Debian: %s): nothing can be built to run %s code" % (
                self.cc[0], self.packages, self.name)
        for word in self.runner[:1] + [w for w in self.runner if w.startswith("/")][:1] + \
                list(self.tools):
            if not (shutil.which(word) if not word.startswith("/") else os.path.exists(word)):
                return "%s is not installed (Debian: %s): %s code cannot be run here" % (
                    word, self.packages, self.name)
        return None

    def tool(self, workdir, source, extra=(), libm=True):
        """proof/SOURCE built for this machine, once per run; LIBM links
        libm (machine.c is built without it: see there)."""
        exe = os.path.join(workdir, "%s-%s%s" % (os.path.splitext(source)[0], self.name,
                                                 self.suffix))
        with MACHINE_BUILT:
            if not os.path.exists(exe):
                why = self.cannot_run()
                if why:
                    raise CannotRun("the model run cannot run: " + why)
                built = subprocess.run(self.cc + ["-std=c99", "-O1", "-o", exe + ".new",
                                                  os.path.join(HERE, source)] + list(extra)
                                       + self.libraries + (["-lm"] if libm else []),
                                       capture_output=True, text=True, check=False)
                if built.returncode != 0:
                    raise CannotRun("%s cannot build proof/%s for %s code (is %s complete?): %s"
                                    % (self.cc[0], source, self.name, self.packages,
                                       built.stderr.strip()[-300:]))
                os.rename(exe + ".new", exe)
        if self.tools:
            # Wine's first program starts the wineserver's services, which
            # keep the program's output open until the server exits (60 s
            # after the last program): a run of the program with its output
            # elsewhere starts them, so that the run that is read ends with
            # its program.
            subprocess.run(self.runner + [exe], stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        return self.runner + [exe]


def target_row(name):
    """The row of cmake/toolchains/targets.txt for the target NAME."""
    with open(os.path.join(ROOT, "cmake", "toolchains", "targets.txt"), encoding="utf-8") as f:
        for line in f:
            words = line.split()
            if words and not line.startswith("#") and words[0] == name:
                return dict(zip(("target", "debian", "group", "triple", "processor", "runs_with",
                                 "qemu", "cpu", "loader", "division", "proof", "packages"),
                                words))
    sys.exit("cmake/toolchains/targets.txt has no row %s" % name)


@functools.lru_cache(maxsize=None)
def machine(isa_name):
    """The Machine of ISA_NAME: this one, or the target row its lifter
    names, run as the cross matrix runs it (cmake/toolchains/debian-cross.cmake)."""
    module = isa(isa_name)
    row = getattr(module, "TARGET", None)
    if row is None:
        return Machine(isa_name.replace("-", "_"), ["cc"], [], platform_library("m"))
    row = target_row(row)
    root = "/usr/" + row["triple"]
    runner = []
    if row["runs_with"] == "qemu":
        runner = ["qemu-%s-static" % row["qemu"]] + (["-cpu", row["cpu"]] if row["cpu"] != "-"
                                                     else [])
    runner += [os.path.join(root, row["loader"]), "--inhibit-cache", "--library-path",
               os.path.join(root, "lib")]
    # A flag the ISA's lifter asks for (i386: SSE2 moves, which keep a
    # signaling NaN's bits where x87 loads would quiet it).
    cc = [row["triple"] + "-gcc"] + list(getattr(module, "MACHINE_FLAGS", ()))
    return Machine(row["target"], cc, runner, "libm.so.6", row["packages"].replace(",", ", "))


# The Windows matrix's row of each ISA a MinGW-w64 DLL is built for.
WINDOWS_ROWS = {"x86-64": "windows-x86_64", "i386": "windows-i686"}


@functools.lru_cache(maxsize=None)
def windows_machine(isa_name):
    """The Machine of a MinGW-w64 DLL of ISA_NAME: machine.c built by the
    row's MinGW-w64 gcc and run under wine as the Windows matrix runs the
    suite (cmake/toolchains/run-with-wine.sh), its libm the runtime's own
    exp and expm1 (libmingwex.a's, linked in as the DLL links them)."""
    row = target_row(WINDOWS_ROWS[isa_name])
    runner = [os.path.join(ROOT, "cmake", "toolchains", "run-with-wine.sh"), row["triple"]]
    cc = [row["triple"] + "-gcc"] + list(getattr(isa(isa_name), "MACHINE_FLAGS", ()))
    return Machine(row["target"], cc, runner, "mingwex",
                   row["packages"].replace(",", ", "), libraries=(), suffix=".exe",
                   tools=("wine",))


class VoidRun(Exception):
    """A model run whose machine side gave no verdict on some point."""


def on_machine(workdir, where, library, function, mode, inputs, checks=None):
    """[(result bits, invalid, divide-by-zero, what the call did not keep
    or "kept")] of FUNCTION of LIBRARY at each tuple of INPUTS, called in
    MODE on the Machine WHERE (machine.c), with CHECKS [(kind, ...)] of
    loaded.READS checked of LIBRARY as loaded. Exactly one result per input,
    or VoidRun says why."""
    text = "".join(" ".join("%x" % w for w in args) + "\n" for args in inputs)
    command = where.tool(workdir, "machine.c", libm=False) + [
        library, function, mode[2], str(len(inputs[0]))]
    if checks:
        path = os.path.join(workdir, "checks-%d-%d" % (threading.get_ident(), len(checks)))
        with open(path, "w", encoding="utf-8") as f:
            for check in checks:
                if check[0] == "bytes":
                    f.write("bytes %x %s\n" % (check[1], check[2].hex()))
                elif check[0] == "entry":
                    f.write("entry %s %x\n" % (check[1], check[2]))
                else:
                    f.write("slot %x %s %s\n" % check[1:])
        command.append(path)
    done = subprocess.run(command, input=text, capture_output=True, text=True, check=False)
    ran = " ".join(shlex.quote(w) for w in command[:len(where.runner) + 3])
    if done.returncode == 3:
        raise VoidRun("%s as loaded is not what the proof read (%s): %s" % (
            library, function, done.stderr.strip()))
    if done.returncode != 0:
        raise VoidRun("%s ended with status %d (%s), so nothing was compared in %s" % (
            ran, done.returncode, done.stderr.strip()[-300:] or "it printed nothing on stderr",
            mode[0]))
    lines = done.stdout.splitlines()
    results = []
    for line in lines[:-1]:
        words = line.split()
        try:
            results.append((int(words[0], 16), words[1] == "1", words[2] == "1", words[3]))
        except (IndexError, ValueError):
            break
    if not lines or lines[-1] != "end %d" % len(inputs) or len(results) != len(inputs):
        raise VoidRun("%s printed %d results for %d points and %s, where each point has one "
                      "and the run ends with 'end %d': the runner (%s) ran nothing the proof "
                      "can compare" % (ran, len(results), len(inputs), "no end line" if not lines
                                       or not lines[-1].startswith("end ") else
                                       repr(lines[-1]), len(inputs),
                                       where.runner[0] if where.runner else "this machine"))
    return results


def machine_of(library):
    """The Machine the library file runs on."""
    image = Image(library)
    if image.convention == "Windows":
        return windows_machine(image.isa)
    return machine(image.isa)


def evaluate(items, mode, solver, libm_values=None, calls=None, arguments_only=False):
    """Each lifted model of ITEMS [(lift, x, mu)] at its inputs in MODE, by
    one solver run with the inputs written in: [(result, libm call
    (function, argument) or None, invalid, divide-by-zero)]. LIBM_VALUES
    {(function, argument): result} gives exp and expm1 their values;
    without them a call's result is free (its argument is not). CALLS, a
    first run's calls, pins each item's argument (a NaN quotient may be any
    NaN). ARGUMENTS_ONLY leaves out all but the calls' arguments: with
    libm's results free, what the code does with them is costly to solve."""
    ctx = Context(mode[1])
    asserted, pinned, names = [], {}, []
    for index, (lift, x, mu) in enumerate(items):
        xn, mun = ctx.fresh("x"), ctx.fresh("mu")
        pinned[xn], pinned[mun] = bv(x), bv(mu)
        out = [ctx.fresh(n) for n in ("result", "called", "argument", "invalid", "dz")]
        for p in lift(ctx, xn, mun):
            code = {None: 0, "exp": 1, "expm1": 2}[p.call[0] if p.call else None]
            terms = [(out[0], p.result), (out[1], bv(code))]
            terms += [(out[2], p.call[1])] if p.call else []
            terms += [(out[3], "(ite %s %s %s)" % (disj(p.invalid), bv(1), bv(0))),
                      (out[4], "(ite %s %s %s)" % (disj(p.divide_by_zero), bv(1), bv(0)))]
            if arguments_only:
                terms = terms[1:3]
            asserted.append("(=> %s %s)" % (conj(p.condition),
                                            conj(["(= %s %s)" % t for t in terms])))
        if calls and calls[index]:
            asserted.append("(= %s %s)" % (out[2], bv(calls[index][1])))
        names.append(out)
    for (function, argument), value in (libm_values or {}).items():
        asserted.append("(= %s %s)" % (libm(function, bv(argument)), bv(value)))
    get = [n for out in names for n in (out[1:3] if arguments_only else out)]
    # Every input is a constant here, so the run is arithmetic, not search.
    # z3's own strategy for this logic bit-blasts the floating-point terms
    # as they stand; simplifying first folds the pinned inputs through the
    # code, and solve-eqs reads most outputs off their equations, leaving
    # less to bit-blast. (Bit-blasting the floating point before solve-eqs,
    # fpa2bv, is faster still on some runs, and explodes where a free NaN
    # reaches a later operation.) A free NaN may come out as another NaN,
    # which the comparison allows.
    check = "(check-sat-using (then simplify solve-eqs simplify smt))" \
        if solver == "z3" else "(check-sat)"
    verdict, values = solve(solver, ctx.text([], asserted, False, get, pinned=pinned, check=check),
                            600)
    if verdict != "sat":
        raise LiftError("the model cannot be run (%s): %s" % (verdict, values))
    called = {1: "exp", 2: "expm1"}
    return [(values.get(r), (called[values[c]], values[a]) if values[c] in called else None,
             values.get(i) == 1, values.get(d) == 1) for r, c, a, i, d in names]


def model_differences(cases, solver, workdir, points=None, jobs=None):
    """Runs each lifted model of CASES [(lift, library, function, flags
    known)] with the platform's exp and expm1 in place of the free
    functions, and the function of the library as loaded, at POINTS (the
    grid's pairs) in every mode; returns where they differ. A NaN matches
    any NaN; the flags are those of the model's operations and of libm's
    call, compared where the model knows them."""
    points = points or [(x, mu) for x in GRID_BITS for mu in GRID_BITS]

    def one(group, mode):
        """GROUP's cases in MODE, each solver step one run for all of them."""
        try:
            return compared(group, mode)
        except VoidRun as e:
            return ["the model run is void: %s" % e]

    def compared(group, mode):
        where = machine_of(group[0][1])
        items = [(case[0], x, mu) for case in group for x, mu in points]
        calls = [c for _, c, _, _ in evaluate(items, mode, solver, arguments_only=True)]
        libm_out = {}
        for name in LIBM:
            args = sorted({(c[1],) for c in calls if c and c[0] == name})
            if args:
                libm_out.update({(name, a[0]): v for a, v in
                                 zip(args, on_machine(workdir, where, where.libm, name, mode, args))})
        model = evaluate(items, mode, solver, {c: v[0] for c, v in libm_out.items()}, calls)
        problems = []
        for index, (_, library, function, flags_known) in enumerate(group):
            real = on_machine(workdir, where, library, function, mode, points,
                              loaded.reads(library))
            mine = model[index * len(points):(index + 1) * len(points)]
            for (x, mu), m, r in zip(points, mine, real):
                call = libm_out.get(m[1], (0, False, False))
                want = (m[0], m[2] or call[1], m[3] or call[2])
                alike = want[0] == r[0] or is_nan_bits(want[0]) and is_nan_bits(r[0])
                if not alike or flags_known and want[1:] != r[1:3]:
                    problems.append("%s in %s at x = %s, mu = %s: the model gives %s%s, the "
                                    "library %s%s" % (function, mode[0], hexfloat(x),
                                                      hexfloat(mu), hexfloat(want[0]),
                                                      flag_words(want[1:]), hexfloat(r[0]),
                                                      flag_words(r[1:3])))
                if r[3] != "kept":
                    problems.append("%s in %s at x = %s, mu = %s does not keep the caller's %s" % (
                        function, mode[0], hexfloat(x), hexfloat(mu), " and ".join(
                            KEPT.get(w, w) for w in r[3].split(","))))
        return problems
    # Cases of one machine in groups, so that a solver run evaluates several.
    groups, size = [], 8
    for name in sorted({machine_of(c[1]).name for c in cases}):
        mine = [c for c in cases if machine_of(c[1]).name == name]
        groups += [mine[i:i + size] for i in range(0, len(mine), size)]
    tasks = [(group, mode) for group in groups for mode in MODES]
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs or os.cpu_count()) as pool:
        return sum(pool.map(lambda task: one(*task), tasks), [])


# What machine.c's last word says a call did not keep of its caller's.
KEPT = {"flags": "raised flags (a second call, with every flag raised, cleared one)",
        "result": "result when the flags are raised (the second call gave another)",
        "mode": "rounding mode", "stack": "stack (a canary in the calling frame changed)",
        "registers": "callee-saved registers (values live across the call changed)"}


def is_nan_bits(bits):
    return bits & 0x7FF0000000000000 == 0x7FF0000000000000 and bits & 0xFFFFFFFFFFFFF != 0


def flag_words(flags):
    raised = [n for n, f in zip(("invalid", "divide-by-zero"), flags) if f]
    return " raising %s" % " and ".join(raised) if raised else ""


def platform_library(name):
    """The file of the platform's library NAME (m: libm), as the loader finds it."""
    return ctypes.util.find_library(name) or "lib%s.so.6" % name


# ---------------------------------------------------------------- builds

class Program:
    """One function of one build, lifted on demand."""

    def __init__(self, build, kind, tail, lift, library):
        self.build, self.kind, self.tail, self.lift, self.library = build, kind, tail, lift, library
        self.name = "%s, %s, %s" % (build, kind, tail)


def compile_entry(build_dir):
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as f:
        for entry in json.load(f):
            if entry["file"].endswith("cdf/exponential.cpp"):
                return entry
    sys.exit("%s/compile_commands.json has no compile of cdf/exponential.cpp" % build_dir)


def llvm_ir(entry, workdir):
    """The LLVM IR of the library's compile, if the compiler is clang."""
    words = shlex.split(entry["command"])
    if "clang" not in os.path.basename(words[0]):
        return None
    command, skip = [], False
    for w in words:
        if skip or w in ("-o", "-MF", "-MT"):
            skip = not skip
        elif w not in ("-c", "-MD", "-MMD"):
            command.append(w)
    out = os.path.join(workdir, "exponential-%d.ll" % len(os.listdir(workdir)))
    subprocess.run(command + ["-S", "-emit-llvm", "-o", out], cwd=entry["directory"], check=True)
    with open(out, encoding="utf-8") as f:
        return f.read()


def built_library(build_dir):
    """The shared library a build directory made: cdf/libvmq.so.1, or a
    MinGW-w64 build's bin/libvmq-1.dll."""
    for library in (os.path.join(build_dir, "cdf", "libvmq.so.1"),
                    os.path.join(build_dir, "bin", "libvmq-1.dll")):
        if os.path.exists(library):
            return library
    sys.exit("%s: no cdf/libvmq.so.1 nor bin/libvmq-1.dll (the proof reads a shared build)"
             % build_dir)


def programs_of(build_dir, workdir):
    library = built_library(build_dir)
    entry = compile_entry(build_dir)
    build = "%s (%s)" % (os.path.basename(os.path.normpath(build_dir)),
                         os.path.basename(shlex.split(entry["command"])[0]))
    programs = file_programs(build, library, library)
    ir = llvm_ir(entry, workdir)
    if ir is not None and "-frounding-math" not in shlex.split(entry["command"]) and \
            "constrained" not in ir and 'asm sideeffect ""' in ir:
        # clang before 16 on arm64 and 17 on riscv64 refuses -frounding-math:
        # its IR says every division rounds to nearest, and only the
        # library's asm barriers keep the machine code in the caller's mode.
        # What is shipped, and proven, is that machine code.
        print("%s: its LLVM IR is not strictfp (the compiler refused -frounding-math): the "
              "proof is of its machine code, where the source's barriers hold" % build)
        ir = None
    if ir is not None:
        programs += [Program(build, "LLVM IR", tail, functools.partial(
            lambda f, ctx, x, mu: lift_ir(ctx, ir, f, x, mu), f), library)
            for tail, f in FUNCTIONS.items()]
    return programs


def file_programs(label, path, loadable):
    """P and Q of the file at PATH, by its ISA's lifter; LOADABLE is the
    file the model is compared with (None for a program, which cannot be
    loaded beside it)."""
    try:
        kind = Image(path).isa
    except LoadError as e:
        sys.exit("%s: %s" % (path, e))
    try:
        lifter = isa(kind)
    except LiftError as e:
        sys.exit("%s: %s" % (path, e))
    objdump = getattr(lifter, "GNU_OBJDUMP", "objdump")
    if not shutil.which(objdump):
        row = target_row(lifter.TARGET) if hasattr(lifter, "TARGET") else None
        raise CannotRun("%s is not installed (Debian: binutils%s): the %s code of %s cannot be "
                        "decoded" % (objdump, "-" + row["triple"] if row and objdump != "objdump"
                                     else "", kind, path))
    return [Program(label, kind, tail, functools.partial(
        lambda f, ctx, x, mu: lift_file(ctx, path, f, x, mu), f), loadable)
        for tail, f in FUNCTIONS.items()]


def programs_of_file(path, workdir):
    """A shared object (stripped or not), a program, an object file or a
    static library (each of its objects, linked by its ISA's ld -shared -z
    now with its relocations resolved and libm its one dependency, as the
    shared build links it)."""
    label = os.path.basename(path)
    with open(path, "rb") as f:
        magic = f.read(8)
    objects = []
    if magic == b"!<arch>\n":
        unpacked = os.path.join(workdir, "ar-%d" % len(os.listdir(workdir)))
        os.makedirs(unpacked)
        subprocess.run(["ar", "x", os.path.abspath(path)], cwd=unpacked, check=True)
        objects = [(label + "(%s)" % o, os.path.join(unpacked, o))
                   for o in sorted(os.listdir(unpacked))]
        for name, obj in objects:
            why = foreign_object(obj)
            if why:
                sys.exit("%s: %s: the proof reads ELF objects only" % (name, why))
    elif magic[:4] == b"\x7fELF" and is_object(path):
        objects = [(label, path)]
    if not objects:
        try:
            image = Image(path)
            shared = image.function(FUNCTIONS["P"])[2] in ("the dynamic symbol", "the export")
        except LoadError as e:
            sys.exit("%s: %s" % (path, e))
        return file_programs(label, path, path if shared else None)
    programs = []
    for name, obj in objects:
        linked = os.path.join(workdir, "linked-%d.so" % len(os.listdir(workdir)))
        copy = exported(obj, workdir)
        try:
            ld = linker_of(Image(obj).isa)
        except LoadError as e:
            sys.exit("%s: %s" % (name, e))
        for _ in range(2):
            # libgcc as the shared build's link adds it (armel's division
            # is there), and libm its one dependency.
            done = subprocess.run([ld, "-shared", "-z", "now", "-z", "relro", "-o", linked, copy,
                                   "-lm"] + libgcc(ld), capture_output=True, text=True,
                                  check=False)
            if done.returncode != 0:
                sys.exit("%s: %s -shared cannot link it: %s" % (name, ld, done.stderr.strip()))
            # An Arm object says its float ABI in its attributes, which the
            # link reads: armhf's is linked again by armhf's ld, whose libm
            # it then needs.
            if linker_of(Image(linked).isa) == ld:
                break
            ld = linker_of(Image(linked).isa)
        programs += file_programs(name + ", linked by %s -shared" % ld, linked, linked)
    return programs


def foreign_object(path):
    """Why the archive member at PATH is no object the proof reads, or None."""
    with open(path, "rb") as f:
        head = f.read(20)
    if head[:4] == b"\x7fELF":
        return None
    if head[:4] == b"\0asm":
        return ("a WebAssembly object: no lifter reads wasm code, and its runtime (Node.js's "
                "WASI) is no loader the proof models")
    if head[:4] == b"\0\0\xff\xff" or head[:2] in (b"\x64\x86", b"\x4c\x01"):
        return ("a COFF object (a MinGW import library's stub, .dll.a, or a Windows object): "
                "it holds no code of the functions but an import of a DLL, and PE's loader "
                "and the Windows calling conventions are not modelled")
    return "not an ELF object (it begins %s)" % head[:4].hex()


def libgcc(ld):
    """libgcc.a of the gcc beside LD (ld, or TRIPLE-ld), if there is one."""
    gcc = ld[:-2] + "gcc" if ld != "ld" else "gcc"
    if not shutil.which(gcc):
        return []
    found = subprocess.run([gcc, "-print-libgcc-file-name"], capture_output=True, text=True,
                           check=False).stdout.strip()
    return [found] if found and os.path.exists(found) else []


def linker_of(kind):
    """The ld of the ISA KIND: the host's for x86-64, the cross binutils'
    for the others (the host's ld cannot link them)."""
    try:
        lifter = isa(kind)
    except LiftError as e:
        sys.exit("proof: %s" % e)
    if not hasattr(lifter, "TARGET"):
        return "ld"
    triple = target_row(lifter.TARGET)["triple"]
    ld = triple + "-ld"
    if not shutil.which(ld):
        raise CannotRun("%s is not installed (Debian: binutils-%s): the %s objects cannot be "
                        "linked to be read and run as loaded" % (ld, triple, lifter.TARGET))
    return ld


def is_object(path):
    with open(path, "rb") as f:
        head = f.read(18)
    return struct.unpack_from("<H" if head[5] == 1 else ">H", head, 16)[0] == 1  # ET_REL


def exported(obj, workdir):
    """A copy of the object OBJ whose two functions have default visibility
    (a static library's are hidden), so that the linked copy can be loaded
    and run beside its model; its code and relocations are the object's."""
    with open(obj, "rb") as f:
        data = bytearray(f.read())
    e = "<" if data[5] == 1 else ">"
    wide = data[4] == 2
    if wide:
        shoff, = struct.unpack_from(e + "Q", data, 0x28)
        shentsize, shnum = struct.unpack_from(e + "HH", data, 0x3A)
        header, entry, other = e + "IIQQQQI", 24, 5
    else:
        shoff, = struct.unpack_from(e + "I", data, 0x20)
        shentsize, shnum = struct.unpack_from(e + "HH", data, 0x2E)
        header, entry, other = e + "IIIIIII", 16, 13
    for i in range(shnum):
        _, kind, _, _, offset, size, link = struct.unpack_from(header, data,
                                                               shoff + i * shentsize)
        if kind != 2:  # SHT_SYMTAB
            continue
        strtab = struct.unpack_from(header, data, shoff + link * shentsize)[4]
        for s in range(offset, offset + size, entry):
            n, = struct.unpack_from(e + "I", data, s)
            name = data[strtab + n:data.index(b"\0", strtab + n)].decode(errors="replace")
            if name in FUNCTIONS.values():
                data[s + other] &= ~0x3  # STV_DEFAULT
    out = os.path.join(workdir, "exported-%d.o" % len(os.listdir(workdir)))
    with open(out, "wb") as f:
        f.write(data)
    return out


def source_contract(workdir):
    """The contract as the source tree's header states it."""
    root = ROOT
    out = os.path.join(workdir, "contract")
    if not os.path.isdir(out):
        subprocess.run(["cmake", "-DHEADER=%s" % os.path.join(root, "cdf", "exponential.h"),
                        "-DOUTPUT_DIR=%s" % out, "-P",
                        os.path.join(root, "cmake", "vmqContract.cmake")], check=True,
                       capture_output=True)
    return out


def replay(workdir, library, mode, x, mu):
    """The counterexample on the real library (proof/replay.c), run
    on its machine (under qemu-user for another ISA)."""
    if Image(library).convention == "Windows":
        return ("(no replay of a DLL: replay.c interposes exp and expm1 through the ELF loader's "
                "lookup, and a MinGW-w64 DLL calls its own)")
    out = subprocess.run(machine_of(library).tool(workdir, "replay.c", ["-rdynamic"]) + [
        library, mode[2], "%016x" % x, "%016x" % mu], capture_output=True, text=True,
        check=False)
    return (out.stdout + out.stderr).strip()


def hexfloat(bits):
    d = struct.unpack("<d", struct.pack("<Q", bits))[0]
    if d != d or d in (float("inf"), float("-inf")):
        return "%s (0x%016x)" % ("NaN" if d != d else "%sinf" % "+-"[d < 0], bits)
    return "%s (0x%016x)" % (d.hex(), bits)


def structure(program, paths):
    """What the paths show without a solver. Each ends with the result in
    the ISA's result register and the stack and the registers the caller
    keeps as they were (or it would not have lifted); the path that calls
    libm calls expm1 in P and exp in Q, runs one comparison and one division
    and no other floating-point operation (where floating point is software,
    one division: the sign test is integer code), and where the ISA's lifter says
    the compilers lay it out so (x86-64), falls through, taking no jump (a
    taken branch costs every ordinary call)."""
    problems = []
    want = "expm1" if program.tail == "P" else "exp"
    for p in paths:
        ops = [op for op, _ in p.operations]
        if p.call and p.call[0] != want:
            problems.append("it calls %s, not %s" % (p.call[0], want))
        test = [] if soft_float(program) else ["compare"]
        if ops != test + (["div"] if p.call else []):
            problems.append("a path runs %s, not %s" % (" and ".join(ops) or "nothing", " and ".join(
                (["one comparison"] if test else []) + (["one division"] if p.call else []))
                or "nothing"))
        if program.kind != "LLVM IR" and getattr(isa(program.kind), "FALLS_THROUGH", False) \
                and p.call and p.jumps:
            problems.append("layout: the path that calls %s takes %d jump(s)" % (p.call[0],
                                                                                 p.jumps))
    return problems


def read_contract(directory):
    return (read_tsv(os.path.join(directory, "libm-assumptions.tsv"), "argument\texp\texpm1"),
            read_tsv(os.path.join(directory, "exact-results.tsv"), "x\tmu\tP\tQ\tbecause"),
            read_tsv(os.path.join(directory, "words.tsv"), "word\tkind\tdefinition"))


def inconsistent_assumptions(assumptions, solver, timeout):
    """The arguments at which the assumptions alone contradict each other
    (exp(1) both 1 and +0, say): any claim about such a call would be
    proven. Each argument a row names is tried, as a class."""
    bad = []
    for row in assumptions:
        ctx = Context("RNE")
        t = ctx.fresh("t")
        calls = [libm(f, t) for f in LIBM]
        if solve(solver, ctx.text(assumptions, [WORDS.member(row[0], t)] + [
                "(= %s %s)" % (c, c) for c in calls], False), timeout)[0] != "sat":
            bad.append(row[0])
    return bad


def control_properties(program):
    """Claims that are false of any correct library: each must be refuted,
    decided as the real properties are (the division free first, the
    rounding mode free), so that a solver that answers unsat where it
    should not fails the run."""
    props = []

    def constant_result(ctx, tag):  # false at x = 1, mu = 1
        x, mu = two_inputs(ctx, tag)
        paths = program.lift(ctx, x, mu)
        return Terms("(not %s)" % negative(x), conj(["(=> %s (= %s %s))" % (
            conj(p.condition), p.result, bv(0 if program.tail == "P" else ONE)) for p in paths]),
            [x, mu])
    props.append(Property(program.name, "CONTROL: the result is the constant for every x >= 0",
                          "control", constant_result))

    # -1/3 is inexact: rounded to nearest it is false upward and downward;
    # where the division is software (to nearest in every mode), rounded
    # downward it is false in every mode.
    rounding = "RTN" if soft_float(program) else "RNE"

    def other_quotient(ctx, tag):
        x, mu = two_inputs(ctx, tag)
        paths = program.lift(ctx, x, mu)
        t = "(fp.div %s %s %s)" % (rounding, fp(flip(x)), fp(mu))
        return Terms("(and (= %s %s) (= %s %s))" % (x, bv(ONE), mu, bv(double_bits(3.0))), conj(
            ["(=> %s (= %s %s))" % (conj(p.condition), fp(p.call[1]), t)
             for p in paths if p.call]), [x, mu])
    props.append(Property(program.name, "CONTROL: libm's argument at x = 1, mu = 3 is -1/3 "
                          "rounded %s in every mode" % ("downward" if soft_float(program) else
                                                        "to nearest"), "control", other_quotient))
    return props


def prove(targets, solvers, jobs, timeout, workdir, first_refutation=None, ieee=True):
    """Lifts and proves each target (a build directory or a file); returns
    the failures. A property holds only if every one of SOLVERS proves it;
    each control must be refuted by each. With FIRST_REFUTATION (the
    library the planted faults are replayed against too), only the code's
    properties are decided, one group after another, Method first, and the
    first refutation ends the run. Without IEEE, the facts of IEEE
    arithmetic, which no binary changes, are left to another run."""
    lifting.forget_files()  # a planted fault rebuilds the same file
    loaded.READS.clear()  # and what the model run checks of it is read anew
    failures, props, programs = [], [], []
    contract = None
    for target in targets:
        if os.path.isdir(target):
            this = read_contract(os.path.join(target, "contract"))
            programs += programs_of(target, workdir)
        else:
            this = read_contract(source_contract(workdir))
            # Absolute: dlopen searches for a name without a slash, as a
            # library, where the model is run beside the file.
            programs += programs_of_file(os.path.abspath(target), workdir)
        if contract not in (None, this):
            sys.exit("the targets read different contracts")
        contract = this
    assumptions, rows, words = contract
    global WORDS  # pylint: disable=global-statement
    WORDS = Vocabulary(words)
    words = WORDS
    if not first_refutation:
        for argument in inconsistent_assumptions(assumptions, solvers[0], timeout):
            failures.append("the assumptions contradict each other at %s: anything about a call "
                            "there would be proven" % argument)
    for program in programs:
        try:
            paths = program.lift(Context("RNE"), "x", "mu")
        except LiftError as e:
            failures.append("%s: cannot be lifted: %s" % (program.name, e))
            continue
        failures += ["%s: STRUCTURE: %s" % (program.name, problem)
                     for problem in structure(program, paths)]
        if not first_refutation:
            started = time.time()
            if program.library:
                try:
                    differences = model_differences(
                        [(program.lift, program.library, FUNCTIONS[program.tail],
                          all(p.flags_known for p in paths))], "z3", workdir)
                except LiftError as e:
                    differences = ["the model run is void: %s" % e]
                failures += ["%s: %s" % (program.name, d if d.startswith("the model run") else
                                         "the model is not the library: " + d)
                             for d in differences[:5]]
                checked = "its model run and compared with the library as loaded, " \
                          "%d points in each mode (%.1f s)" % (len(GRID_BITS) ** 2,
                                                               time.time() - started)
            else:
                checked = "not compared with a loaded library (a program cannot be loaded)"
            print("%s: lifted, %d paths; %s" % (program.name, len(paths), checked))
            props += control_properties(program)
        props += code_properties(program, rows, words)
    if not first_refutation and ieee:
        props += ieee_properties(rows, words)
        for row in rows:
            if libm_row(row, words):
                print("not proven, sampled by the suite in round-to-nearest: x %s, mu %s (its "
                      "results are libm's own values)" % (row[0], row[1]))
    # A group: one subject's properties of one paragraph (each IEEE row
    # alone: those are the runs that reason about the division itself).
    groups = {}
    for p in props:
        alone = p.subject == "IEEE 754" and p.title
        groups.setdefault((p.subject, p.source, alone), []).append(p)
    order = {"IEEE 754": 0, "Method": 1, "Flags": 2, "exact results": 3, "control": 4}
    groups = sorted(groups.values(), key=lambda g: order[
        "IEEE 754" if g[0].subject == "IEEE 754" else g[0].source])
    outcomes, spent, repeats = [], {}, {}
    for solver in solvers:
        started = time.time()
        if first_refutation:
            for group in groups:
                outcomes = [o for o in decide(group, assumptions, solver, timeout, True)
                            if o[1] == "REFUTED"]
                if outcomes:
                    break
            break

        def timed(group, solver=solver):
            began = time.time()
            THREAD_RUNS.made = THREAD_RUNS.repeated = 0
            result = decide(group, assumptions, solver, timeout)
            return result, group[0].subject, time.time() - began, (THREAD_RUNS.made,
                                                                   THREAD_RUNS.repeated)
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            for result, subject, seconds, runs in pool.map(timed, groups):
                outcomes += [o + (solver,) for o in result]
                spent[(subject, solver)] = spent.get((subject, solver), 0) + seconds
                made, repeated = repeats.get(subject, (0, 0))
                repeats[subject] = (made + runs[0], repeated + runs[1])
        print("%s decided %d properties and controls in %.1f s (%d jobs)" % (
            solver, len(props), time.time() - started, jobs))
    if SOLVER_RUNS["repeated"]:
        print("%d of %d solver runs were the text of an earlier run, word for word, and took its "
              "verdict" % (SOLVER_RUNS["repeated"], SOLVER_RUNS["made"] + SOLVER_RUNS["repeated"]))
    library_of = {p.name: p.library for p in programs}
    for outcome in outcomes:
        prop, verdict, details = outcome[:3]
        solver = outcome[3] if len(outcome) > 3 else solvers[0]
        if prop.source == "control":
            if verdict != "REFUTED":
                failures.append("%s: %s: %s by %s, where it must be refuted: the solver is not to "
                                "be trusted" % (prop.subject, prop.title, verdict, solver))
            continue
        if verdict == "proven":
            continue
        text = "%s: %s [%s]: %s" % (prop.subject, prop.title, prop.source, verdict)
        if len(solvers) > 1:
            text += " (%s)" % solver
        if verdict == "REFUTED":
            mode, values = details
            text += " in %s: %s" % (mode[0] if mode else "some mode", ", ".join(
                "%s = %s" % (n, hexfloat(v)) for n, v in zip(("x", "mu", "x'", "mu'"), values)
                if v is not None))
            if library_of.get(prop.subject) and mode and None not in values[:2]:
                for label, library in (("replayed", library_of[prop.subject]),
                                       ("unplanted", first_refutation)):
                    if library:
                        text += "\n    %s: %s" % (label, replay(
                            workdir, library, mode, values[0], values[1]).replace("\n", "\n    "))
        elif details:
            text += " (%s)" % (details,)
        failures.append(text)
    if not first_refutation:
        real = [o for o in outcomes if o[0].source != "control"]
        proven = {o[0] for o in real if o[1] == "proven"} - {o[0] for o in real
                                                            if o[1] != "proven"}
        every = {o[0] for o in real}
        controls = sum(1 for o in outcomes if o[0].source == "control" and o[1] == "REFUTED")
        for target in sorted({p.subject for p in every}, key=lambda s: (s == "IEEE 754", s)):
            mine = [p for p in every if p.subject == target]
            made, repeated = repeats.get(target, (0, 0))
            print("%s: %d of %d properties proven in each of the four rounding modes by %s "
                  "(%s%s)" % (target, sum(1 for p in mine if p in proven), len(mine),
                              " and ".join(solvers), ", ".join("%s %.1f s" % (
                                  s, spent.get((target, s), 0)) for s in solvers),
                              "; %d of its %d solver runs repeated an earlier text" % (
                                  repeated, made + repeated) if repeated else ""))
        print("%d of %d properties proven in each of the four rounding modes, each twin "
              "satisfiable in each; %d of %d known-false controls refuted" % (
                  len(proven), len(every), controls,
                  sum(1 for o in outcomes if o[0].source == "control")))
    return failures


# The planted faults of the proof's own test: each must be refuted.
MUTANTS = [
    ("x <= 0 as the sign test", "if (VMQ_UNLIKELY(is_negative(x))) {\n    return +0.0;",
     "if (VMQ_UNLIKELY(x <= 0.0)) {\n    return +0.0;"),
    ("t = -(x / mu)", "const double t = negated(x) / mu;\n  const double P",
     "const double t = -(x / mu);\n  const double P"),
    ("t = (0.0 - x) / mu", "const double t = negated(x) / mu;\n  const double P",
     "const double t = (0.0 - x) / mu;\n  const double P"),
    ("P = 1.0 - exp(t)", "const double P = -std::expm1(t);", "const double P = 1.0 - std::exp(t);"),
    ("P clamped at 0", "const double P = -std::expm1(t);\n  return P;",
     "const double P = -std::expm1(t);\n  return P < 0.0 ? 0.0 : P;"),
    ("x < 0.0, a signaling comparison, in Q", "if (VMQ_UNLIKELY(is_negative(x))) {\n    return 1.0;",
     "if (VMQ_UNLIKELY(x < 0.0)) {\n    return 1.0;"),
    # Only i386 returns libm's result through st(0); elsewhere the store
    # is no code, and the fault is no fault. The lift refuses it there.
    ("Q returns exp's st(0) unstored", "const double Q = to_binary64(std::exp(t));",
     # Named, so that clang's -Wunused-function (an error under -Werror)
     # does not stop the planted build.
     "const double Q = std::exp(t);\n  static_cast<void>(to_binary64);",
     "with its excess precision"),
]


# Faults that are none on an ISA, where every property must hold of them:
# (title, ISA): why.
NO_FAULT = {
    ("t = -(x / mu)", "armel"): "the software division rounds to nearest in every mode, "
    "where -(x/mu) is (-x)/mu for every pair",
    ("x < 0.0, a signaling comparison, in Q", "armel"): "the comparison is software and "
    "raises nothing, quiet or signaling",
}


def configuration(build_dir, source, copy, scratch):
    """An initial cache (cmake -C) that configures SCRATCH, a build of the
    copy COPY of the source tree SOURCE, as BUILD_DIR was configured: every
    cache entry the user or the toolchain set, compilers and flags included."""
    with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8") as f:
        cache = f.read()
    lines = []
    for name, kind, value in re.findall(r"^([A-Za-z_][\w.+-]*):(\w+)=(.*)$", cache, re.M):
        if kind in ("INTERNAL", "STATIC") or name.endswith(("_BINARY_DIR", "_SOURCE_DIR")):
            continue
        value = value.replace(os.path.abspath(build_dir), scratch).replace(source, copy)
        lines.append('set(%s [==[%s]==] CACHE %s "" FORCE)' % (name, value, kind))
    lines += ['set(%s OFF CACHE BOOL "" FORCE)' % name for name in
              ("VMQ_BUILD_TESTS", "VMQ_BUILD_EXAMPLES", "VMQ_INSTALL")]
    path = os.path.join(scratch + "-cache.cmake")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    return path


def same_compile(build_dir, scratch, source, copy):
    """The library's compile in SCRATCH is BUILD_DIR's, but for the paths."""
    def words(d, tree):
        entry = compile_entry(d)
        return [w.replace(os.path.abspath(d), "BUILD").replace(tree, "SOURCE")
                for w in shlex.split(entry["command"])]
    return words(build_dir, source) == words(scratch, copy)


def function_bytes(library, function):
    """FUNCTION's code in LIBRARY, as loaded (calls are relative, so two
    builds' equal bytes mean equal code only where the layout is equal
    too: the planted copy's is, but for the function that changed)."""
    image = Image(library)
    address, size, _ = image.function(function)
    return address, image.code(address, size)


def mutants(build_dirs, solver, jobs, timeout, workdir):
    """Plants each fault in a copy of the source, builds it with BUILD_DIR's
    whole configuration (the same compile command, but for the paths), and
    proves the copy; True if every one is refuted, or, where NO_FAULT says it
    is none on the ISA, meets every property."""
    source = ROOT
    all_refuted = True
    for build_dir in build_dirs:
        copy = os.path.join(workdir, "copy-" + os.path.basename(os.path.normpath(build_dir)))
        shutil.copytree(source, copy, ignore=shutil.ignore_patterns(".git", "build*"))
        target = os.path.join(copy, "cdf", "exponential.cpp")
        with open(target, encoding="utf-8") as f:
            original = f.read()
        scratch = os.path.join(copy, "build-planted")
        subprocess.run(["cmake", "-C", configuration(build_dir, source, copy, scratch), "-S", copy,
                        "-B", scratch], check=True, capture_output=True)
        if not same_compile(build_dir, scratch, source, copy):
            sys.exit("%s: the planted copy would not be compiled as the build was:\n  %s\n  %s" % (
                build_dir, compile_entry(build_dir)["command"], compile_entry(scratch)["command"]))
        for title, before, after, *refusal in MUTANTS:
            if before not in original:
                sys.exit("mutant %r: its code is no longer in cdf/exponential.cpp" % title)
            with open(target, "w", encoding="utf-8") as f:
                f.write(original.replace(before, after, 1))
            started = time.time()
            built = subprocess.run(["cmake", "--build", scratch], capture_output=True, text=True)
            if built.returncode != 0:
                sys.exit("mutant %r does not build:\n%s" % (title, built.stdout[-2000:]))
            original_library = built_library(build_dir)
            label = "%s, planted fault '%s'" % (os.path.basename(os.path.normpath(build_dir)),
                                                title)
            same = [f for f in FUNCTIONS.values() if function_bytes(original_library, f)
                    == function_bytes(built_library(scratch), f)]
            if len(same) == len(FUNCTIONS):
                # The compiler gave the fault the correct code (GCC compiles
                # x < 0.0 as a quiet fcmpu on POWER): there is no fault in
                # the binary to refute.
                print("%s: compiles to the same code as the source: nothing to refute" % label,
                      flush=True)
                continue
            why = NO_FAULT.get((title, Image(original_library).isa))
            if why:
                # The proof must show it: every property holds of the planted
                # code, decided in full (a refutation run drops what is unknown).
                failures = prove([scratch], [solver], jobs, timeout, workdir, ieee=False)
                if failures:
                    all_refuted = False
                print("%s: %s (%s)%s" % (label, "no fault here, and every property holds of it"
                                         if not failures else "NOT SHOWN to be no fault", why,
                                         "".join("\n  " + f for f in failures[:3])), flush=True)
                continue
            failures = prove([scratch], [solver], jobs, timeout, workdir,
                             first_refutation=original_library)
            refuted = [f for f in failures if ": REFUTED " in f or
                       refusal and "cannot be lifted" in f and refusal[0] in f]
            if refuted:
                print("%s: %s (%.0f s):\n  %s" % (
                    label, "refuted" if ": REFUTED " in refuted[0] else "refused, as it must be",
                    time.time() - started, refuted[0].replace("\n", "\n  ")), flush=True)
            else:
                all_refuted = False
                print("%s: NOT REFUTED%s" % (label, "".join("\n  " + f for f in failures[:3])))
    return all_refuted


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("targets", nargs="+", help="shared build directories, or files: "
                        "a shared object, a program, an object file or a static library")
    parser.add_argument("--solver", default="cvc5",
                        help="cvc5, z3, or both (cvc5,z3): every one must prove each property")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--timeout", type=int, default=300, help="seconds per solver run")
    parser.add_argument("--mutants", action="store_true", help="the proof's own test")
    parser.add_argument("--code-only", action="store_true",
                        help="leave the facts of IEEE arithmetic (the same for every binary) "
                        "to another run")
    args = parser.parse_args()
    solvers = args.solver.split(",")
    if set(solvers) - {"cvc5", "z3"}:
        parser.error("--solver: cvc5, z3 or cvc5,z3")
    tools = [(s, s, "it decides the properties") for s in solvers] + [
        ("z3", "z3", "the model run evaluates the lifted model with it, whichever --solver "
         "decides"), ("objdump", "binutils", "it decodes the code"),
        ("ld", "binutils", "it links a static library's objects"),
        ("llvm-objdump", "llvm", "it decodes the code beside GNU objdump"),
        ("cc", "gcc", "it builds the model run's program"),
        ("ar", "binutils", "it unpacks a static library"),
        ("cmake", "cmake", "it reads the contract from the header")]
    for tool, package, why in tools:
        if shutil.which(tool) is None:
            sys.exit("proof: %s is not installed (Debian: %s): %s, so nothing is proven"
                     % (tool, package, why))
    try:
        with tempfile.TemporaryDirectory(prefix="vmq-proof-") as workdir:
            if args.mutants:
                ok = mutants(args.targets, solvers[0], args.jobs, args.timeout, workdir)
                sys.exit(0 if ok else "proof: a planted fault was not refuted")
            failures = prove(args.targets, solvers, args.jobs, args.timeout, workdir,
                             ieee=not args.code_only)
    except CannotRun as e:
        sys.exit("proof: %s; nothing is proven" % e)
    for failure in failures:
        print(failure)
    if failures:
        sys.exit("proof: %d failure(s)" % len(failures))
    print("proof: every property holds")


if __name__ == "__main__":
    main()
