#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Tests of what the proof takes from the dynamic loader, and of the model
run that compares the lifted model with the library as loaded.

On each ISA (x86-64 here; the others with their cross gcc, under qemu-user
as the cross matrix runs them, skipped with a sentence where a tool is
missing or VMQ_PROOF_HOST_ONLY is set), the library's own source is built
as a shared object and its model run must pass; then wrong libraries
made from it must be refused by loaded.py, and the model run must catch
them too where loaded.py is told to let them through:

- a library of its own in DT_NEEDED, ahead of libm, that supplies expm1;
- a constructor that rewrites expm1's GOT slot once loaded;
- a dynamic tag twice (glibc keeps the last), a PT_LOAD over another;
- a runner that prints nothing, or one result too few;
- calls that clear a raised flag, change the rounding mode, or give
  another result when the flags are raised;
- a static library's object, linked by the ISA's own ld.

Checks that cannot run (a tool missing, a file of a kind the proof does
not read) must say so in a sentence and fail, never end in a traceback.

    python3 proof/test_loader.py
    (needs gcc, binutils, llvm, z3, cvc5, python3; for the other ISAs the
    cross stage's packages, and VMQ_PROOF_HOST_ONLY unset)
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import isas  # noqa: E402  pylint: disable=wrong-import-position
import prove  # noqa: E402  pylint: disable=wrong-import-position
import loaded  # noqa: E402  pylint: disable=wrong-import-position

# The library's compile, as cmake/vmqCompilerFlags.cmake gives it in
# substance (the warnings left out, and -fcf-protection, x86's only).
LIBRARY_FLAGS = ["-x", "c++", "-std=c++17", "-O3", "-fPIC", "-fvisibility=hidden",
                 "-fvisibility-inlines-hidden", "-fno-exceptions", "-fno-rtti",
                 "-fstack-protector-strong", "-fstack-clash-protection", "-fno-plt",
                 "-fno-fast-math", "-ftrapping-math", "-frounding-math", "-DVMQ_BUILDING",
                 "-I", os.path.join(ROOT, "cdf")]

# A library of its own, needed ahead of libm, whose expm1 is libm's but
# for t in (-0.6, -0.5): P(0.55, 1) = -0.25 for a caller not linked with
# libm. No grid point has such a t, and its comparisons are quiet (a NaN
# raises nothing more): only the binding shows it.
PROVIDER = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
double expm1(double t) {
  static double (*real)(double);
  if (!real) { void *a = dlsym(RTLD_NEXT, "expm1"); __builtin_memcpy(&real, &a, sizeof a); }
  return __builtin_isgreater(t, -0.6) && __builtin_isless(t, -0.5) ? 0.25 : real(t);
}
"""

# A constructor that finds libm's expm1 among the library's own words
# (its GOT, in RELRO or not), makes the page writable and puts its own
# function there: wrong only for t in (-0.6, -0.5), as above.
CONSTRUCTOR = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
static double (*real)(double);
static double wrong(double t) {
  return __builtin_isgreater(t, -0.6) && __builtin_isless(t, -0.5) ? 0.25 : real(t);
}
static void take_the_slot(void);
static int rewrite(struct dl_phdr_info *info, size_t size, void *unused) {
  (void)size, (void)unused;
  uintptr_t me = (uintptr_t)take_the_slot, page = (uintptr_t)sysconf(_SC_PAGESIZE);
  int mine = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr) *p = &info->dlpi_phdr[i];
    mine |= p->p_type == PT_LOAD && me - info->dlpi_addr - p->p_vaddr < p->p_memsz;
  }
  for (int i = 0; mine && i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr) *p = &info->dlpi_phdr[i];
    if (p->p_type != PT_GNU_RELRO && !(p->p_type == PT_LOAD && (p->p_flags & PF_W))) continue;
    uintptr_t at = (info->dlpi_addr + p->p_vaddr + sizeof(void *) - 1) & ~(sizeof(void *) - 1);
    for (; at + sizeof(void *) <= info->dlpi_addr + p->p_vaddr + p->p_memsz; at += sizeof(void *)) {
      void *word, *target, *replacement;
      double (*w)(double) = wrong;
      memcpy(&word, (void *)at, sizeof word);
      memcpy(&target, &real, sizeof target);
      memcpy(&replacement, &w, sizeof replacement);
      if (word == target && at != (uintptr_t)&real) { /* its own copy stays libm's */
        mprotect((void *)(at & ~(page - 1)), page, PROT_READ | PROT_WRITE);
        memcpy((void *)at, &replacement, sizeof replacement);
      }
    }
  }
  return mine;
}
__attribute__((constructor)) static void take_the_slot(void) {
  void *a = dlsym(RTLD_NEXT, "expm1");
  memcpy(&real, &a, sizeof a);
  dl_iterate_phdr(rewrite, NULL);
}
"""

# Calls that do not keep the caller's state, and one that does: machine.c
# must say which.
STATE = r"""
#include <fenv.h>
double clears_flags(double x) { feclearexcept(FE_ALL_EXCEPT); return x; }
double sets_mode(double x) { fesetround(FE_TOWARDZERO); return x; }
double reads_flags(double x) { return fetestexcept(FE_INEXACT) ? x + 1.0 : x; }
double keeps(double x) { return x; }
"""

# A function that zeroes the callee-saved general registers (those no
# frame pointer or GOT pointer of the caller may be in, at machine.c's
# -O1): machine.c must see values live across the call change. One line
# per ISA, the registers its ABI says the callee keeps.
CLOBBERS = {
    "x86-64": "xor %ebx, %ebx; xor %r12d, %r12d; xor %r13d, %r13d; xor %r14d, %r14d; "
              "xor %r15d, %r15d; ret",
    "i386": "xor %esi, %esi; xor %edi, %edi; ret",  # ebx: the caller's GOT pointer
    "arm64": "; ".join("mov x%d, xzr" % r for r in range(19, 29)) + "; ret",
    "armhf": ".arm; " + "; ".join("mov r%d, #0" % r for r in (4, 5, 6, 8, 9, 10)) + "; bx lr",
    "armel": ".arm; " + "; ".join("mov r%d, #0" % r for r in (4, 5, 6, 8, 9, 10)) + "; bx lr",
    "riscv64": "; ".join("li s%d, 0" % r for r in range(1, 12)) + "; ret",
    "ppc64el": "; ".join("li %d, 0" % r for r in range(14, 31)) + "; blr",
    "powerpc": "; ".join("li %d, 0" % r for r in range(14, 30)) + "; blr",  # r30: the GOT
    "ppc64": "; ".join("li %d, 0" % r for r in range(14, 31)) + "; blr",
    "s390x": "; ".join("lghi %%r%d, 0" % r for r in (6, 7, 8, 9, 10, 13)) + "; br %r14",
    "mipsel": ".set noreorder; " + "; ".join("move $%d, $0" % r for r in range(16, 24))
              + "; jr $31; nop",
    "mips64el": ".set noreorder; " + "; ".join("move $%d, $0" % r for r in range(16, 24))
                + "; jr $31; nop",
}

# How a function of CLOBBERS is defined: as a symbol at its code, or
# (ELFv1) as its descriptor in .opd, which holds its code's address.
DEFINITION = {
    None: ".text\n.globl {0}\n.type {0}, %function\n{0}:\n{1}\n.size {0}, . - {0}\n",
    "ppc64": ".globl {0}\n.section .opd, \"aw\"\n.p2align 3\n{0}:\n.quad .L.{0}, .TOC.@tocbase, 0\n"
             ".text\n.L.{0}:\n{1}\n.size {0}, . - .L.{0}\n",
}

# A function that changes only the last FP register the caller keeps: the
# model run must see it, which it does only if every one of them holds a
# value of the caller's across the call.
FP_CLOBBERS = {
    "arm64": "fmov d15, xzr; ret",
    "riscv64": "fmv.d.x fs11, zero; ret",
    "ppc64el": "fmr 31, 1; blr",
    "s390x": "lzdr %f15; br %r14",
}

# A function that writes zeros over its caller's frame, above its return
# address (x86-64 only: where the canary lies in the frame is the
# compiler's, found here once).
STACK_CLOBBER = {"x86-64": "; ".join("movq $0, %d(%%rsp)" % (8 * i) for i in range(8, 64))
                 + "; ret"}

# Every ISA the proof lifts, by its lifter's name: adding one is adding its directory.
ISAS = [prove.isa(d).NAME for d in isas.directories()]


def program_headers(data, image):
    """[(file offset of the header, type, vaddr)] of the file's program headers."""
    e, wide = image.endian, image.wide
    phoff = struct.unpack_from(e + ("Q" if wide else "I"), data, 32 if wide else 28)[0]
    phentsize, phnum = struct.unpack_from(e + "HH", data, 54 if wide else 42)
    out = []
    for i in range(phnum):
        at = phoff + i * phentsize
        kind = struct.unpack_from(e + "I", data, at)[0]
        vaddr = struct.unpack_from(e + ("Q" if wide else "I"), data, at + (16 if wide else 8))[0]
        out.append((at, kind, vaddr))
    return out


class Loader(unittest.TestCase):
    """The generated tests below, per ISA (test_<isa>_<case>)."""

    work = None
    built = {}

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="vmq-loader-test-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    # -- building, per ISA

    def toolchain(self, name):
        """(Machine, C compiler command) of the ISA NAME (isas.tools: a
        skip or, in CI, a failure, naming what is missing)."""
        tools = isas.tools(self, name)
        return tools.machine, tools.cc

    def build(self, name, label, extra="", link=()):
        """The library's source built for ISA NAME as lib<label>.so, with the
        C source EXTRA in it and LINK before -lm."""
        _, cc = self.toolchain(name)
        directory = os.path.join(self.work, name)
        os.makedirs(directory, exist_ok=True)
        obj = os.path.join(directory, "vmq.o")
        if not os.path.exists(obj):
            subprocess.run(cc + LIBRARY_FLAGS + ["-c", "-o", obj,
                                                 os.path.join(ROOT, "cdf", "exponential.cpp")],
                           check=True)
        objects = [obj]
        if extra:
            source = os.path.join(directory, label + ".c")
            with open(source, "w", encoding="utf-8") as f:
                f.write(extra)
            objects.append(source)
        library = os.path.join(directory, "lib%s.so" % label)
        subprocess.run(cc + ["-shared", "-fPIC", "-O2", "-Wl,-z,now", "-o", library] + objects
                       + list(link) + ["-lm", "-ldl"], check=True)
        return library

    def provider(self, name):
        """A library whose expm1 is wrong, and the library linked ahead of it."""
        _, cc = self.toolchain(name)
        directory = os.path.join(self.work, name)
        os.makedirs(directory, exist_ok=True)
        source = os.path.join(directory, "provider.c")
        with open(source, "w", encoding="utf-8") as f:
            f.write(PROVIDER)
        subprocess.run(cc + ["-shared", "-fPIC", "-O2", "-o",
                             os.path.join(directory, "libprovider.so"), source, "-ldl"],
                       check=True)
        return self.build(name, "needs_provider", link=["-L", directory, "-lprovider",
                                                         "-Wl,-rpath," + directory])

    def patched(self, name, label, patch):
        """A copy of the built library with PATCH(bytes, Image) applied."""
        library = self.build(name, "control")
        with open(library, "rb") as f:
            data = bytearray(f.read())
        patch(data, loaded.Image(library))
        out = os.path.join(self.work, name, "lib%s.so" % label)
        with open(out, "wb") as f:
            f.write(data)
        return out

    # -- checking

    @staticmethod
    def lift(library, tail):
        return prove.lift_file(prove.Context("RNE"), library, prove.FUNCTIONS[tail], "x", "mu")

    def assert_refused(self, library, words, tail="P"):
        with self.assertRaises(prove.LiftError) as caught:
            self.lift(library, tail)
        self.assertIn(words, str(caught.exception))

    def model_run(self, library, tails="PQ"):
        """The model run's problems for LIBRARY's tails."""
        cases = [(lambda ctx, x, mu, f=prove.FUNCTIONS[t]: prove.lift_file(ctx, library, f, x, mu),
                  library, prove.FUNCTIONS[t], True) for t in tails]
        with tempfile.TemporaryDirectory(dir=self.work) as workdir:
            return prove.model_differences(cases, "z3", workdir, jobs=3)

    def model_run_unchecked(self, library):
        """The model run with loaded.py's checks of what the loader binds and
        runs switched off: the run alone must catch what they refuse."""
        prove.lifting.forget_files()  # the Images read with the checks on
        with mock.patch.object(loaded.Image, "check_dependencies", lambda self: None), \
                mock.patch.object(loaded.Image, "libm_version", lambda self, name, index: "-"):
            return self.model_run(library, "P")

    # -- the cases, each run for every ISA

    def case_the_library_runs_as_loaded(self, name):
        self.assertEqual(self.model_run(self.build(name, "control")), [])

    def case_a_needed_library_that_supplies_expm1(self, name):
        library = self.provider(name)
        self.assert_refused(library, "needs libprovider.so")
        problems = self.model_run_unchecked(library)
        self.assertTrue(any("not libm.so.6's expm1" in p for p in problems), problems)

    def case_a_constructor_that_rewrites_the_got(self, name):
        library = self.build(name, "constructor", CONSTRUCTOR)
        self.assert_refused(library, "DT_INIT_ARRAY holds 2 entries")
        problems = self.model_run_unchecked(library)
        self.assertTrue(any("not libm.so.6's expm1" in p for p in problems), problems)

    def case_a_dynamic_tag_twice(self, name):
        def twice(data, image):
            at = next(p[0] for p in program_headers(data, image) if p[1] == loaded.PT_DYNAMIC)
            e, w = image.endian, image.word
            offset, vaddr = struct.unpack_from(e + ("QQ" if image.wide else "II"), data,
                                               at + (8 if image.wide else 4))
            del vaddr
            entry = e + ("qQ" if image.wide else "iI")
            tags = [loaded.DT[t] for t in ("RELA", "REL", "JMPREL")
                    if loaded.DT[t] in image.dynamic]
            self.assertTrue(tags, "no relocation table to name twice")
            i = offset
            while struct.unpack_from(entry, data, i)[0] != 0:
                i += 2 * w
            self.assertEqual(struct.unpack_from(entry, data, i + 2 * w)[0], 0,
                             "no spare DT_NULL to write a second tag into")
            # The second one is glibc's: the table from its second entry on.
            struct.pack_into(entry, data, i, tags[0], image.dynamic[tags[0]] + 2 * w)
        self.assert_refused(self.patched(name, "tag_twice", twice), "twice")

    def case_a_segment_over_the_code(self, name):
        def over(data, image):
            address, _, _ = image.function(prove.FUNCTIONS["P"])
            e, wide = image.endian, image.wide
            # PT_GNU_STACK (or PT_NOTE, where ELFv1's ld writes no
            # PT_GNU_STACK) made a PT_LOAD that maps the file's first bytes
            # (its header) over P's code, after the segment that holds it.
            headers = program_headers(data, image)
            spare = next(p[0] for kind in (0x6474E551, 4) for p in headers if p[1] == kind)
            if wide:
                struct.pack_into(e + "IIQQQQQQ", data, spare, loaded.PT_LOAD, 5, 0,
                                 address & ~0xFFF, address & ~0xFFF, 0x1000, 0x1000, 0x1000)
            else:
                struct.pack_into(e + "IIIIIIII", data, spare, loaded.PT_LOAD, 0, address & ~0xFFF,
                                 address & ~0xFFF, 0x1000, 0x1000, 5, 0x1000)
        self.assert_refused(self.patched(name, "segment_over", over), "overlap")

    def stub_runner(self, name, script):
        """The ISA's Machine with SCRIPT (a Python program run with the real
        command as its arguments) put in front of its runner."""
        where, _ = self.toolchain(name)
        stub = os.path.join(self.work, name, "runner-%d" % len(script))
        os.makedirs(os.path.dirname(stub), exist_ok=True)
        with open(stub, "w", encoding="utf-8") as f:
            f.write("#!%s\n%s" % (sys.executable, script))
        os.chmod(stub, 0o755)
        return prove.Machine(where.name, where.cc, [stub] + where.runner, where.libm,
                             where.packages)

    def assert_void(self, name, script, words):
        library = self.build(name, "control")
        stub = self.stub_runner(name, script)
        with mock.patch.object(prove, "machine_of", lambda library: stub):
            problems = self.model_run(library, "P")
        self.assertTrue(problems and all("the model run is void" in p for p in problems),
                        problems)
        self.assertTrue(any(words in p for p in problems), problems)

    def case_a_runner_that_prints_nothing(self, name):
        self.assert_void(name, "import sys\nsys.exit(0)\n", "printed 0 results")

    def case_a_runner_that_prints_one_result_too_few(self, name):
        self.assert_void(name, "import subprocess, sys\nout = subprocess.run(sys.argv[1:], "
                         "stdin=sys.stdin, capture_output=True, text=True).stdout.splitlines()\n"
                         "print('\\n'.join(out[:-2] + out[-1:]))\n", "results for")

    def case_calls_that_do_not_keep_the_callers_state(self, name):
        where, cc = self.toolchain(name)
        directory = os.path.join(self.work, name)
        os.makedirs(directory, exist_ok=True)
        source = os.path.join(directory, "state.c")
        with open(source, "w", encoding="utf-8") as f:
            f.write(STATE)
        clobber = os.path.join(directory, "clobbers.S")
        with open(clobber, "w", encoding="utf-8") as f:
            for function, body in (("clobbers", CLOBBERS[name]),
                                   ("writes_the_frame", STACK_CLOBBER.get(name, CLOBBERS[name])),
                                   ("clobbers_fp", FP_CLOBBERS.get(name, CLOBBERS[name]))):
                f.write(DEFINITION.get(name, DEFINITION[None]).format(function,
                                                                      body.replace("; ", "\n")))
            f.write(".section .note.GNU-stack, \"\", %progbits\n")
        library = os.path.join(directory, "libstate.so")
        subprocess.run(cc + ["-shared", "-fPIC", "-O2", "-frounding-math", "-o", library, source,
                             clobber, "-lm"], check=True)
        inputs = [(prove.double_bits(1.0),), (prove.double_bits(0.1),)]
        with tempfile.TemporaryDirectory(dir=self.work) as workdir:
            for function, words in (("clears_flags", "flags"), ("sets_mode", "mode"),
                                    ("reads_flags", "result"), ("keeps", "kept")):
                with self.subTest(function=function):
                    out = prove.on_machine(workdir, where, library, function, prove.MODES[1],
                                           inputs)
                    self.assertEqual([r[3] for r in out], [words] * len(inputs))
            out = prove.on_machine(workdir, where, library, "clobbers", prove.MODES[1], inputs)
            self.assertTrue(all("registers" in r[3].split(",") for r in out), out)
            if name in FP_CLOBBERS:
                out = prove.on_machine(workdir, where, library, "clobbers_fp", prove.MODES[1],
                                       inputs)
                self.assertTrue(all("registers" in r[3].split(",") for r in out), out)
            if name in STACK_CLOBBER:
                out = prove.on_machine(workdir, where, library, "writes_the_frame",
                                       prove.MODES[1], inputs)
                self.assertTrue(all("stack" in r[3].split(",") for r in out), out)

    def case_a_static_librarys_object_linked_by_its_own_ld(self, name):
        self.toolchain(name)
        directory = os.path.join(self.work, name)
        self.build(name, "control")
        archive = os.path.join(directory, "libvmq.a")
        if not os.path.exists(archive):
            ar = "ar" if name == "x86-64" else prove.target_row(prove.isa(name).TARGET)[
                "triple"] + "-ar"
            subprocess.run([ar, "rcs", archive, os.path.join(directory, "vmq.o")], check=True)
        with tempfile.TemporaryDirectory(dir=self.work) as workdir:
            programs = prove.programs_of_file(archive, workdir)
            self.assertEqual([p.kind for p in programs], [name, name])
            ld = "ld" if name == "x86-64" else "%s-ld" % prove.target_row(
                prove.isa(name).TARGET)["triple"]
            self.assertIn("linked by %s -shared" % ld, programs[0].name)
            self.assertEqual(self.model_run(programs[0].library, "P"), [])


def generate():
    """test_<isa>_<case> for every ISA and case of Loader."""
    cases = [c for c in dir(Loader) if c.startswith("case_")]
    for name in ISAS:
        for case in cases:
            def test(self, case=case, name=name):
                getattr(self, case)(name)
            setattr(Loader, "test_%s_%s" % (name.replace("-", "_"), case[5:]), test)


generate()


# A DllMain that rewrites the first instruction of Q once loaded (endbr64
# to a nopl of the same length, so that Q still runs): what the loader
# runs of the DLL's own changes what the proof read, which only the model
# run can see.
REWRITES_Q = r"""
#include <windows.h>
BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) {
    unsigned char* q = (unsigned char*)GetProcAddress(self, "vmq_cdf_exponential_Q");
    DWORD was;
    if (q && VirtualProtect(q, 4, PAGE_EXECUTE_READWRITE, &was)) {
      q[0] = 0x0f, q[1] = 0x1f, q[2] = 0x40, q[3] = 0x00;
      VirtualProtect(q, 4, was, &was);
    }
  }
  return TRUE;
}
"""


def pe_sections(data):
    """{name: offset of its section header} of the PE file DATA."""
    lfanew, = struct.unpack_from("<I", data, 0x3C)
    count, = struct.unpack_from("<H", data, lfanew + 6)
    optional, = struct.unpack_from("<H", data, lfanew + 20)
    at = lfanew + 24 + optional
    return {bytes(data[at + 40 * i:at + 40 * i + 8]).rstrip(b"\0").decode(): at + 40 * i
            for i in range(count)}


class DllCases:
    """What each MinGW-w64 DLL's tests share: the library's source built as
    the Windows matrix builds it must be proven with its model run under
    wine; the convention's hand-written functions (HAND) must be taken, and
    each of its FAULTS (-DWRONG_<NAME>, the tail, the words of the
    refusal) refused; a DllMain that rewrites the code must be caught by
    the model run."""

    TRIPLE = ISA = HAND = None
    FAULTS = ()
    FLAGS = ()  # the target's own, as the library's build adds them
    work = None

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="vmq-dll-test-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def setUp(self):
        if os.environ.get("VMQ_PROOF_HOST_ONLY"):
            self.skipTest("VMQ_PROOF_HOST_ONLY is set: the cross stage runs the Windows DLL")
        where = prove.windows_machine(self.ISA)
        missing = [t for t in (where.cc[0], self.TRIPLE + "-g++", "llvm-objdump")
                   if not shutil.which(t)]
        if missing or where.cannot_run():
            sentence = where.cannot_run() or "%s is not installed (the packages: %s)" % (
                ", ".join(missing), where.packages)
            if os.environ.get("CI") == "true":
                self.fail(sentence)
            self.skipTest(sentence)

    def dll(self, label, sources, flags=()):
        out = os.path.join(self.work, label + ".dll")
        if not os.path.exists(out):
            subprocess.run([self.TRIPLE + "-g++", "-shared", "-o", out] + list(flags) +
                           list(sources), check=True)
        return out

    def library(self, extra=""):
        """The library's source as the Windows matrix compiles it (in
        substance), with the C source EXTRA beside it."""
        sources = [os.path.join(ROOT, "cdf", "exponential.cpp")]
        label = "vmq"
        if extra:
            label = "vmq-extra-%d" % (hash(extra) & 0xFFFF)
            sources.append(os.path.join(self.work, label + ".c"))
            with open(sources[-1], "w", encoding="utf-8") as f:
                f.write(extra)
        flags = [f for f in LIBRARY_FLAGS if f not in ("-fPIC", "-fno-plt")] + ["-fcf-protection"]
        obj = os.path.join(self.work, label + ".o")
        subprocess.run([self.TRIPLE + "-g++"] + flags + list(self.FLAGS) + ["-c", "-o", obj,
                                                                          sources[0]], check=True)
        return self.dll(label, [obj] + sources[1:])

    def patched(self, label, patch):
        """A copy of the library's DLL with PATCH(bytearray) applied."""
        with open(self.library(), "rb") as f:
            data = bytearray(f.read())
        patch(data)
        out = os.path.join(self.work, label + ".dll")
        with open(out, "wb") as f:
            f.write(data)
        return out

    @staticmethod
    def lift(library, tail):
        prove.lifting.forget_files()
        return prove.lift_file(prove.Context("RNE"), library, prove.FUNCTIONS[tail], "x", "mu")

    def model_run(self, library):
        cases = [(lambda ctx, x, mu, f=prove.FUNCTIONS[t]: prove.lift_file(ctx, library, f, x, mu),
                  library, prove.FUNCTIONS[t], True) for t in "PQ"]
        prove.lifting.forget_files()
        loaded.READS.clear()
        with tempfile.TemporaryDirectory(dir=self.work) as workdir:
            return prove.model_differences(cases, "z3", workdir, jobs=3)

    def test_the_library_is_lifted_and_runs_as_loaded(self):
        library = self.library()
        for tail in "PQ":
            self.assertEqual(len(self.lift(library, tail)), 2)
        self.assertEqual(self.model_run(library), [])

    def test_the_hand_written_functions_are_taken(self):
        library = self.dll(os.path.basename(self.HAND), [os.path.join(HERE, self.HAND)])
        self.assertEqual(self.model_run(library), [])

    def test_faults_of_the_convention_are_refused(self):
        for fault, tail, words in self.FAULTS:
            with self.subTest(fault=fault):
                library = self.dll("%s-%s" % (os.path.basename(self.HAND), fault),
                                   [os.path.join(HERE, self.HAND)], ["-DWRONG_" + fault])
                with self.assertRaises(prove.LiftError) as caught:
                    self.lift(library, tail)
                self.assertIn(words, str(caught.exception))

    def test_code_rewritten_at_load_is_caught_by_the_model_run(self):
        library = self.library(REWRITES_Q)
        self.assertEqual(len(self.lift(library, "Q")), 2)  # the file's bytes are right
        problems = self.model_run(library)
        self.assertTrue(problems and all("as loaded is not what the proof read" in p and
                                         "is not the file's" in p for p in problems), problems)


class WindowsDll(DllCases, unittest.TestCase):
    """MinGW-w64's x86-64 DLL (DllCases), with the Win64 convention's
    faults (win64.S), and a DLL whose exports, sections, relocations or own
    expm1 are not what the proof may read refused."""

    TRIPLE, ISA, HAND = "x86_64-w64-mingw32", "x86-64", os.path.join("x86_64", "win64.S")
    FAULTS = (
        ("XMM6_NOT_RESTORED", "P", "%xmm6, which the caller keeps, is changed"),
        ("RDI_CHANGED", "Q", "%rdi, which the caller keeps, is changed"),
        ("NO_HOME_AREA", "P", "the 32 bytes at +0 from it that the callee may write are not "
         "in the function's frame"),
        ("RED_ZONE", "Q", "the byte at -8 is outside the function's frame"),
        ("OWN_EXPM1", "P", "the functions may call only exp and expm1"),
    )

    def test_dlls_the_reader_refuses(self):
        def exported_twice(data):  # the second export name's pointer to the first's name
            lfanew, = struct.unpack_from("<I", data, 0x3C)
            rva, = struct.unpack_from("<I", data, lfanew + 24 + 112)
            at = self.file_offset(data, rva)
            names = self.file_offset(data, struct.unpack_from("<I", data, at + 32)[0])
            data[names + 4:names + 8] = data[names:names + 4]

        def rdata_writable(data):
            at = pe_sections(data)[".rdata"] + 36
            struct.pack_into("<I", data, at, struct.unpack_from("<I", data, at)[0] | 0x80000000)

        def expm1_changed(data):  # a byte of MinGW-w64's expm1 that no relocation fills
            import pe  # pylint: disable=import-outside-toplevel
            text, masked = pe.mingwex_function("x86-64", "expm1")
            head = min(masked) if masked else len(text)
            at = bytes(data).index(text[:head])
            data[at + 1] ^= 0x01

        def relocation_type(data):  # a base relocation of a type the reader does not take
            lfanew, = struct.unpack_from("<I", data, 0x3C)
            rva, _ = struct.unpack_from("<II", data, lfanew + 24 + 112 + 8 * 5)
            at = self.file_offset(data, rva) + 8
            entry, = struct.unpack_from("<H", data, at)
            struct.pack_into("<H", data, at, (5 << 12) | (entry & 0xFFF))

        cases = [
            (exported_twice, "P", "exports vmq_cdf_exponential_P 2 times"),
            (rdata_writable, "Q", "in a writable section (.rdata)"),
            (expm1_changed, "P", "the functions may call only exp and expm1"),
            (relocation_type, "P", "a base relocation of type 5"),
        ]
        for patch, tail, words in cases:
            with self.subTest(fault=patch.__name__):
                library = self.patched(patch.__name__, patch)
                with self.assertRaises(prove.LiftError) as caught:
                    self.lift(library, tail)
                self.assertIn(words, str(caught.exception))

    @staticmethod
    def file_offset(data, rva):
        for at in pe_sections(data).values():
            vsize, vaddr, raw, raw_at = struct.unpack_from("<IIII", data, at + 8)
            if vaddr <= rva < vaddr + max(vsize, raw):
                return raw_at + rva - vaddr
        raise AssertionError("no section has the RVA 0x%x" % rva)


class WindowsDll32(DllCases, unittest.TestCase):
    """MinGW-w64's i686 DLL (DllCases), with the faults of 32-bit Windows
    code (win32.S): its frame realigned from a 4-byte aligned %esp, its
    constants at absolute addresses that base relocations move, MinGW-w64's
    own x87 exp and expm1 called directly."""

    TRIPLE, ISA, HAND = "i686-w64-mingw32", "i386", os.path.join("i386", "win32.S")
    FLAGS = ("-msse2", "-mfpmath=sse")
    FAULTS = (
        ("SIGN_KEPT_ACROSS_CALL", "P", "a read of %xmm1, which holds nothing the lifter knows: "
         "clobbered by expm1"),
        ("MISALIGNED_CALL", "P", "the ABI wants it 4-byte aligned"),
        ("OWN_EXPM1", "P", "the functions may call only exp and expm1"),
        ("UNRELOCATED_ADDRESS", "P", "an absolute address, 0x7ffe0300, that no base relocation "
         "of the instruction writes"),
        ("OVER_THE_FRAME", "P", "the byte at +0 is outside the function's frame"),
        ("ESI_CHANGED", "Q", "%esi, which the caller keeps, is changed"),
        ("IMMEDIATE_ADDRESS", "Q", "only an absolute address operand, the instruction's last "
         "four bytes, is modelled"),
    )


class CannotRun(unittest.TestCase):
    """A check that cannot run says so in one sentence and fails the proof."""

    def run_prove(self, *args, path=None):
        env = dict(os.environ)
        if path is not None:
            env["PATH"] = path
        done = subprocess.run([sys.executable, os.path.join(HERE, "prove.py"), "--code-only"]
                              + list(args), capture_output=True, text=True, env=env, check=False)
        self.assertNotEqual(done.returncode, 0, done.stdout)
        self.assertNotIn("Traceback", done.stderr)
        return done.stderr.strip()

    def test_a_tool_missing(self):
        with tempfile.TemporaryDirectory() as bin_dir:
            for tool in ("cvc5", "objdump", "ld", "llvm-objdump", "cc"):  # z3 left out
                os.symlink(shutil.which(tool), os.path.join(bin_dir, tool))
            said = self.run_prove("--solver", "cvc5", "whatever.so", path=bin_dir)
        self.assertIn("z3 is not installed (Debian: z3): the model run", said)

    def test_a_runner_missing(self):
        where = prove.machine("x86-64")
        missing = prove.Machine("nowhere", where.cc, ["qemu-nowhere-static"], where.libm,
                                "qemu-user-static")
        with tempfile.TemporaryDirectory() as workdir:
            with self.assertRaises(prove.CannotRun) as caught:
                missing.tool(workdir, "machine.c")
        self.assertIn("qemu-nowhere-static is not installed (Debian: qemu-user-static)",
                      str(caught.exception))

    def test_a_cross_objdump_missing(self):
        lifter = prove.isa("arm64")
        with tempfile.TemporaryDirectory() as workdir:
            fake = os.path.join(workdir, "libfake.so")
            with open(fake, "wb") as f:  # an arm64 ELF header is all it reads first
                f.write(b"\x7fELF\x02\x01\x01" + b"\0" * 9 + struct.pack("<HHI", 3, 183, 1)
                        + b"\0" * 40)
            with mock.patch.object(lifter, "GNU_OBJDUMP", "no-such-objdump"):
                with self.assertRaises(prove.CannotRun) as caught:
                    prove.file_programs("fake", fake, fake)
        self.assertIn("no-such-objdump is not installed (Debian: binutils-aarch64-linux-gnu)",
                      str(caught.exception))

    def test_files_the_proof_does_not_read(self):
        with tempfile.TemporaryDirectory() as workdir:
            def member_archive(label, member):
                path = os.path.join(workdir, label)
                with open(os.path.join(workdir, "member.o"), "wb") as f:
                    f.write(member)
                subprocess.run(["ar", "rcs", path, os.path.join(workdir, "member.o")], check=True,
                               capture_output=True)
                os.unlink(os.path.join(workdir, "member.o"))
                return path

            def plain(label, content):
                path = os.path.join(workdir, label)
                with open(path, "wb") as f:
                    f.write(content)
                return path
            cases = [
                (member_archive("libvmq-wasm.a", b"\0asm\x01\0\0\0" + b"\0" * 32),
                 "a WebAssembly object"),
                (member_archive("libvmq.dll.a", b"\0\0\xff\xff\0\0\x64\x86" + b"\0" * 32),
                 "a MinGW import library"),
                (plain("vmq.wasm", b"\0asm\x01\0\0\0" + b"\0" * 32), "a WebAssembly module"),
                (plain("libvmq-1.dll", b"MZ" + b"\0" * 62), "an MZ header but no PE signature"),
                (plain("libvmq-2.dll", b"MZ" + b"\0" * 58 + b"\x40\0\0\0PE\0\0\x64\x86"),
                 "a PE file cut short or malformed"),
            ]
            for path, words in cases:
                with self.subTest(file=os.path.basename(path)):
                    said = self.run_prove(path)
                    self.assertIn(words, said)
                    self.assertEqual(len(said.splitlines()), 1, said)


if __name__ == "__main__":
    unittest.main(verbosity=2)
