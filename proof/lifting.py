# SPDX-License-Identifier: MIT
"""What every instruction-set lifter of the proof shares.

A lifter turns one function of a loaded file (loaded.py) into its paths:
each a condition on the inputs, a result, at most one libm call and the
floating-point operations it runs, each with the flags it raises. The
terms are SMT-LIB over 64-bit vectors (a double is its bit pattern). The
function's bytes are decoded by two disassemblers, GNU objdump and
llvm-objdump, which must agree on every instruction a path reaches; what
each instruction means is its ISA's table (one directory per ISA, beside
this file), and an instruction no table has stops the lift, naming it.
"""

import functools
import importlib.util
import os
import re
import subprocess
import tempfile

from loaded import Image, LoadError, wrapped

SIGN = 0x8000000000000000
ONE = 0x3FF0000000000000
LIBM = ("exp", "expm1")


class LiftError(Exception):
    """Code the lifter does not model: it stops, naming it, and never guesses."""


def isa(name):
    """The lifter of the instruction set NAME (loaded.MACHINES' names, or
    its directory's), in its own directory beside this file: <name>/lift.py."""
    return _lifter(name.replace("-", "_"))


@functools.lru_cache(maxsize=None)
def _lifter(directory):
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), directory, "lift.py")
    if not os.path.exists(source):
        raise LiftError("no lifter reads %s code (there is no %s)" % (directory, source))
    spec = importlib.util.spec_from_file_location("lift_" + directory, source)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


# ---------------------------------------------------------------- SMT-LIB

def bv(n):
    return "#x%016x" % n


def fp(bits):
    """The double a 64-bit pattern stands for (every NaN pattern is NaN)."""
    return "((_ to_fp 11 53) %s)" % bits


def flip(bits):
    return "(bvxor %s %s)" % (bits, bv(SIGN))


FP_ONE, FP_MINUS_ONE = fp(bv(ONE)), fp(bv(ONE | SIGN))


def is_snan(bits, legacy=False):
    """A signaling NaN's bit pattern: the quiet bit clear (IEEE 754-2008's
    encoding), or, on MIPS's legacy encoding (LEGACY), set."""
    if legacy:
        return "(and (= ((_ extract 62 52) {0}) #b11111111111) (= ((_ extract 51 51) {0}) #b1))" \
            .format(bits)
    return ("(and (= ((_ extract 62 52) {0}) #b11111111111) (= ((_ extract 51 51) {0}) #b0) "
            "(not (= ((_ extract 50 0) {0}) (_ bv0 51))))").format(bits)


def same_value(a, b):
    """Alike as the contract compares results: any NaN matches any NaN."""
    return "(or (and (fp.isNaN %s) (fp.isNaN %s)) (= %s %s))" % (fp(a), fp(b), a, b)


def conj(terms):
    terms = [t for t in terms if t != "true"]
    return "true" if not terms else terms[0] if len(terms) == 1 else "(and %s)" % " ".join(terms)


def disj(terms):
    terms = [t for t in terms if t != "false"]
    return "false" if not terms else terms[0] if len(terms) == 1 else "(or %s)" % " ".join(terms)


def negative(x):
    return "(fp.lt %s (_ +zero 11 53))" % fp(x)


def libm(function, argument):
    return "(libm_%s %s)" % (function, argument)


# ---------------------------------------------------------------- paths

class Path:
    """One way through a function: the conditions on its inputs, its result,
    its libm call (function, argument, result) if any, the floating-point
    operations it runs with the invalid and divide-by-zero flags of each,
    the jumps it takes, and whether it reads mu."""

    def __init__(self):
        self.condition, self.operations, self.invalid, self.divide_by_zero = [], [], [], []
        self.result = self.call = None
        self.jumps = 0
        self.reads_mu = False
        self.flags_known = True
        self.legacy_nan = False  # MIPS's legacy NaN encoding: the quiet bit set signals

    def copy(self):
        other = Path()
        other.__dict__.update(self.__dict__)
        for field in ("condition", "operations", "invalid", "divide_by_zero"):
            setattr(other, field, list(getattr(self, field)))
        return other

    def record(self, operation, quiet, invalid, divide_by_zero="false"):
        self.operations.append((operation, quiet))
        self.invalid.append(invalid)
        self.divide_by_zero.append(divide_by_zero)


class MachineState:
    """What every ISA's machine state shares: the path lifted so far, and
    the states that a branch's taken side goes on in (forks). COPIED names
    the containers a fork copies, so that two sides never share one."""

    COPIED = ()
    pending_slot = None  # (mnemonic, operands, next address, where, step): the walk's

    def delay_slot(self):
        """Runs the delay slot of the branch being stepped (the walk fetched
        it), the moment the branch takes effect: after the branch read its
        operands (and wrote its link register), before its jump, call or
        exit. A branch that forks first leaves the walk to run the slot on
        the taken side."""
        if self.pending_slot is None:
            raise LiftError("no delay slot to run")
        mnemonic, operands, after, where, step = self.pending_slot
        self.pending_slot = None
        self.next_pc = after
        forks = len(self.forks)
        if step(self, mnemonic, operands, where) is not None or len(self.forks) != forks:
            raise LiftError("'%s' in a delay slot at %s" % (mnemonic, where))

    def fork(self):
        other = self.__class__.__new__(self.__class__)
        other.__dict__.update(self.__dict__)
        for name in self.COPIED:
            setattr(other, name, type(getattr(self, name))(getattr(self, name)))
        other.forks, other.path = [], self.path.copy()
        return other

    def branch(self, condition, target):
        """A conditional branch to TARGET: the taken side forks; this one
        falls through."""
        taken = self.fork()
        taken.path.condition.append(condition)
        taken.path.jumps += 1
        self.forks.append((taken, target))
        self.path.condition.append("(not %s)" % condition)


def compare(path, a, b, quiet):
    """Records the comparison of a with b; returns (unordered, a < b, a = b)."""
    fa, fb = fp(a), fp(b)
    unordered = "(or (fp.isNaN %s) (fp.isNaN %s))" % (fa, fb)
    snan = "(or %s %s)" % (is_snan(a, path.legacy_nan), is_snan(b, path.legacy_nan))
    path.record("compare", quiet, snan if quiet else unordered)
    return unordered, "(fp.lt %s %s)" % (fa, fb), "(fp.eq %s %s)" % (fa, fb)


def arithmetic(ctx, path, op, a, b, rounding):
    """a OP b rounded once in ROUNDING, as a bit pattern, with its flags."""
    fa, fb = fp(a), fp(b)
    result = ctx.fp_result(op, "(fp.%s %s %s %s)" % (op, rounding, fa, fb))
    snan = "(or %s %s)" % (is_snan(a, path.legacy_nan), is_snan(b, path.legacy_nan))
    if op == "div":
        path.record(op, False, "(or %s (and (fp.isZero %s) (fp.isZero %s)) (and (fp.isInfinite %s)"
                    " (fp.isInfinite %s)))" % (snan, fa, fb, fa, fb),
                    "(and (fp.isZero %s) (not (fp.isZero %s)) (not (fp.isInfinite %s)) "
                    "(not (fp.isNaN %s)))" % (fb, fa, fa, fa))
    elif op in ("add", "sub"):
        same_sign = "(= (fp.isNegative %s) (fp.isNegative %s))" % (fa, fb)
        path.record(op, False, "(or %s (and (fp.isInfinite %s) (fp.isInfinite %s) %s))" % (
            snan, fa, fb, same_sign if op == "sub" else "(not %s)" % same_sign))
    else:
        path.record(op, False, "(or %s (and (fp.isZero %s) (fp.isInfinite %s)) (and "
                    "(fp.isInfinite %s) (fp.isZero %s)))" % (snan, fa, fb, fa, fb))
    return result


# ---------------------------------------------------------------- decoding

def parse_gnu(text):
    """{address: (bytes, text)} of GNU objdump -d -w output."""
    code = {}
    for line in text.splitlines():
        parts = line.split("\t")
        if len(parts) >= 3 and re.fullmatch(r"\s*[0-9a-f]+:", parts[0]):
            # Bytes (x86) or instruction words (arm64, RISC-V): its length
            # is half its hex digits.
            length = len("".join(parts[1].split())) // 2
            code[int(parts[0].strip()[:-1], 16)] = (length, " ".join(parts[2:]))
    return code


def parse_llvm(text):
    code = {}
    for line in text.splitlines():
        m = re.fullmatch(r"\s*([0-9a-f]+):((?: [0-9a-f]{2})+)\s*\t(.*)", line)
        if m:
            code[int(m.group(1), 16)] = (len(m.group(2).split()), m.group(3))
    return code


def split_instruction(text, comment="#"):
    """(mnemonic, [operands]) of one instruction's text, its COMMENT cut;
    a comma inside parentheses or brackets does not split."""
    words = text.split(comment)[0].split(None, 1)  # a prefix stays the mnemonic
    operands = [o.strip() for o in re.split(r",(?![^(\[]*[)\]])", words[1])] if words[1:] else []
    return words[0], operands


def numbers_in_hex(operands, branch, before=r"\w."):
    """OPERANDS with each number written as signed hex (0x10, -0x8), as the
    ISAs whose two decoders print them in different bases compare them; a
    digit run after a character of BEFORE is part of a name. Where BRANCH,
    the last operand is a target address, which GNU prints as bare hex."""
    out = []
    for i, o in enumerate(operands):
        if branch and i == len(operands) - 1 and re.fullmatch(r"(0x)?[0-9a-f]+", o):
            out.append("0x%x" % int(o, 16))
        else:
            out.append(re.sub(r"(?<![%s])(-?)(0x[0-9a-f]+|\d+)(?![\w.])" % before,
                              lambda m: "%s0x%x" % (m.group(1), int(m.group(2), 0)), o))
    return out


def decode(image, address, size, gnu_objdump, llvm_options, gnu_options=()):
    """The loaded bytes [ADDRESS, ADDRESS + SIZE) of IMAGE as each decoder
    reads them: {address: (length, text)} for GNU_OBJDUMP (the ISA's GNU
    objdump) and for llvm-objdump with LLVM_OPTIONS. No relocation writes
    them (Image.code), but an i686 DLL's absolute addresses, which the i386
    lift takes only as memory operands."""
    try:
        code = image.code(address, size)
    except LoadError as e:
        raise LiftError(str(e)) from e
    with tempfile.NamedTemporaryFile(suffix=".o", delete=False) as f:
        f.write(wrapped(code, address, image))
    try:
        gnu = parse_gnu(subprocess.run([gnu_objdump, "-d", "-w"] + list(gnu_options) + [f.name],
                                       capture_output=True, text=True, check=True).stdout)
        llvm = parse_llvm(subprocess.run(["llvm-objdump", "-d"] + list(llvm_options) + [f.name],
                                         capture_output=True, text=True, check=True).stdout)
    finally:
        os.unlink(f.name)
    return gnu, llvm


FILE_CACHES = []


def per_file(function):
    """FUNCTION's results kept until forget_files: what it read of a file."""
    cached = functools.lru_cache(maxsize=None)(function)
    FILE_CACHES.append(cached)
    return cached


@per_file
def located(path, function):
    """The Image of PATH, and FUNCTION's symbol value and size in it."""
    try:
        image = Image(path)
        value, size, _ = image.function(function)
    except LoadError as e:
        raise LiftError(str(e)) from e
    return image, value, size


@per_file
def decoded(path, function, gnu_objdump, llvm_options):
    """The Image of PATH, FUNCTION's entry, and its code as each decoder
    reads it (decode)."""
    image, address, size = located(path, function)
    return (image, address) + decode(image, address, size, gnu_objdump, llvm_options)


@per_file
def decoded_stub(path, address, size, gnu_objdump, llvm_options, gnu_options=()):
    """The SIZE bytes at ADDRESS of the file at PATH, as each decoder reads
    them (a PLT stub a call goes through, or a function's code where its
    symbol's value is not its address), once per file."""
    try:
        image = Image(path)
    except LoadError as e:
        raise LiftError(str(e)) from e
    return decode(image, address, size, gnu_objdump, llvm_options, gnu_options)


def forget_files():
    """Drops what was read of every file (a planted fault rebuilds one)."""
    for cached in FILE_CACHES:
        cached.cache_clear()


@functools.lru_cache(maxsize=None)
def _read(normal, split, text, other):
    """Whether two decoders' texts agree in NORMAL form, and GNU's split by
    SPLIT: the same for every lift that meets them (a model's run on the
    grid lifts each function once per point)."""
    mnemonic, operands = split(text)
    return normal(other) == normal(text), mnemonic, tuple(operands)


def instruction(gnu, llvm, pc, where, normal, split=split_instruction):
    """The instruction at PC: (mnemonic, operands, next address), where the
    two decoders agree on its length and on its reading in the ISA's NORMAL
    form, split by SPLIT from GNU objdump's text."""
    if pc not in gnu:
        raise LiftError("a jump to 0x%x, outside the function or inside an instruction" % pc)
    length, text = gnu[pc]
    other = llvm.get(pc)
    agree, mnemonic, operands = _read(normal, split, text, other[1]) if other else (False,) * 3
    if not agree or other[0] != length:
        raise LiftError("objdump and llvm-objdump read %s differently: '%s' and '%s'"
                        % (where, text.strip(), other[1].strip() if other else "no instruction"))
    return mnemonic, list(operands), pc + length


def modelled(table, exercised, state, mnemonic, ops):
    """The end of a lifter's step: MNEMONIC run by its entry in the ISA's
    TABLE (noted in EXERCISED, which the meanings' check against the machine
    reads), or a refusal of what the lifter does not model. None: the path
    goes on at state.next_pc."""
    if mnemonic not in table:
        raise LiftError("the lifter does not model it")
    table[mnemonic](state, ops)
    exercised.add(mnemonic)
    return None


def lift_as_loaded(new_state, path, function, step, normal, gnu_objdump, llvm_options, stub_size,
                   split=split_instruction):
    """Every path through FUNCTION of the file at PATH as loaded (walk, by
    STEP), from the state NEW_STATE(image, entry) gives, its code read in the ISA's
    NORMAL form and split by SPLIT. The state's own (FUNCTION's addresses)
    and enter_stub are kept by every fork: a call to an address outside
    FUNCTION enters the PLT stub there (STUB_SIZE bytes, decoded once per
    lift), lifted up to its jump through the GOT slot."""
    image, entry, gnu, llvm = decoded(path, function, gnu_objdump, llvm_options)
    code = (dict(gnu), dict(llvm))

    def enter_stub(target):
        if target not in code[0]:
            stub_gnu, stub_llvm = decoded_stub(path, target, stub_size, gnu_objdump,
                                               llvm_options)
            code[0].update(stub_gnu)
            code[1].update(stub_llvm)

    state = new_state(image, entry)
    state.own, state.enter_stub = set(gnu), enter_stub
    return walk(state, entry,
                lambda pc, where: instruction(code[0], code[1], pc, where, normal, split), step,
                function)


def walk(state, entry, fetch, step, function, most=16, place=lambda state, pc: pc,
         delay_slots=()):
    """Every path through FUNCTION from ENTRY, starting in STATE, MOST of them
    at most (more is taken for a loop). A path that comes to the same
    PLACE(state, pc) twice loops (a lifter whose code calls one local
    routine twice tells the calls apart there). FETCH(pc,
    where) gives (mnemonic, operands, next address); STEP(state, mnemonic,
    operands, where) runs one instruction and returns None (go on at
    state.next_pc), an address (a jump) or "exit" (the path returns: its
    result is set). A branch leaves its taken side in state.forks.

    A mnemonic in DELAY_SLOTS has a delay slot: the walk fetches the next
    instruction (which may not have one itself) and STEP runs it by
    state.delay_slot() when the branch takes effect; on a taken side that
    forked before, the walk runs it. Either way the slot runs once on each
    side, and the fall-through goes on after it."""
    work, paths = [(state, entry)], []
    while work:
        state, pc = work.pop()
        seen = set()
        while True:
            if len(paths) > most:
                raise LiftError("more than %d paths through %s, taken for a loop: loops are "
                                "not modelled" % (most, function))
            if place(state, pc) in seen or len(seen) > 100000:
                raise LiftError("a loop in %s at 0x%x: loops are not modelled" % (function, pc))
            seen.add(place(state, pc))
            where = "%s+0x%x" % (function, pc - entry) if pc >= entry else "0x%x" % pc
            mnemonic, ops, state.next_pc = fetch(pc, where)
            try:
                if mnemonic in delay_slots:
                    slot_where = "%s (the delay slot of %s)" % (
                        "%s+0x%x" % (function, state.next_pc - entry), where)
                    slot = fetch(state.next_pc, slot_where)
                    if slot[0] in delay_slots:
                        raise LiftError("'%s' in a delay slot at %s" % (slot[0], slot_where))
                    state.pending_slot = slot + (slot_where, step)
                outcome = step(state, mnemonic, ops, where)
                for taken, _ in state.forks:
                    if taken.pending_slot is not None:
                        taken.delay_slot()
                if state.pending_slot is not None:
                    raise LiftError("the lifter took it without its delay slot")
            except (ValueError, IndexError, KeyError, LiftError) as e:
                raise LiftError("'%s %s' at %s: %s" % (mnemonic, ",".join(ops), where, e)) from e
            work += state.forks
            state.forks = []
            if outcome == "exit":
                paths.append(state.path)
                break
            pc = state.next_pc if outcome is None else outcome
    return paths
