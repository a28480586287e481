#!/usr/bin/env python3
"""Apple availability check: what Apple's C++ library and frameworks allow at
the deployment target, seen from a Linux host.

  availability_check.py SOURCE_DIR BUILD_DIR [--clang clang++-16]
                        [--libcxx /usr/lib/llvm-16/include/c++/v1] [--jobs 2]
                        [--only REGEX]   (only the files whose path matches)

Every source file an Apple build compiles is compiled with `-fsyntax-only`
for the macOS target of the `macos` preset (CMakePresets.json) against
LLVM's libc++ headers with Apple's availability annotations switched on,
as Apple ships them (Debian builds its libc++ with them off). The files are
those of BUILD_DIR/compile_commands.json (a sim build of the same tree)
minus what only the sim build compiles, plus platform/macos/; each keeps the
include directories CMake gives it. Any diagnostic fails the check.

The C library's headers are glibc's, standing in for Darwin's, with the few
Darwin-only names libc++ needs declared in tests/apple/darwin/
(docs/macos.md, "The availability check", says what this can and cannot
see). Probes first prove the arrangement is live: an annotated facility
must be refused, an API newer than the target must be refused unguarded
and accepted behind @available.
"""

import argparse
import concurrent.futures
import json
import os
import platform
import re
import subprocess
import sys
import tempfile

# Directories whose sources only the sim build (or the Linux desktop build)
# compiles; the Apple build compiles platform/macos instead.
SIM_ONLY = ("platform/", "tests/runner/", "tests/desktop/")

# The host's glibc headers are for its own architecture; the target is the
# Mac of the same one.
ARCHES = {"x86_64": ("x86_64", "x86_64-linux-gnu"), "aarch64": ("arm64", "aarch64-linux-gnu")}


def fail(message):
    print("availability check: " + message, file=sys.stderr)
    sys.exit(1)


def deployment_target(source_dir):
    with open(os.path.join(source_dir, "CMakePresets.json")) as f:
        presets = json.load(f)
    for preset in presets["configurePresets"]:
        if preset["name"] == "macos":
            return preset["cacheVariables"]["CMAKE_OSX_DEPLOYMENT_TARGET"]
    fail("no macos preset in CMakePresets.json")


def write_config_site(libcxx, work_dir):
    """libc++'s __config_site with the vendor availability annotations on,
    placed where it is found before the installed one."""
    with open(os.path.join(libcxx, "__config_site")) as f:
        text = f.read()
    switch = "#define _LIBCPP_HAS_NO_VENDOR_AVAILABILITY_ANNOTATIONS"
    if switch not in text:
        fail(f"{libcxx}/__config_site no longer switches the annotations off ('{switch}'):"
             " the check would not know what it sees; look at the new file")
    os.makedirs(work_dir, exist_ok=True)
    with open(os.path.join(work_dir, "__config_site"), "w") as f:
        f.write(text.replace(switch, "/* vendor availability annotations on, as on Apple platforms */"))


def base_flags(args, work_dir, here, target):
    machine = platform.machine()
    if machine not in ARCHES:
        fail(f"no glibc headers to stand in for Darwin's on a {machine} host")
    arch, multiarch = ARCHES[machine]
    resource = subprocess.run([args.clang, "-print-resource-dir"], capture_output=True, text=True,
                              check=True).stdout.strip()
    return [
        args.clang, f"--target={arch}-apple-macos{target}", "-std=c++20", "-fsyntax-only",
        "-Wall", "-Wextra", "-Werror",
        # An API newer than the target, called without @available or
        # __builtin_available, is an error (libc++'s own annotations are
        # "strict", errors anyway).
        "-Wunguarded-availability", "-Werror=unguarded-availability",
        "-Werror=unguarded-availability-new",
        "-ferror-limit=0", "-fno-caret-diagnostics",
        # glibc in place of Darwin's C library: no default include path;
        # Darwin's C library shows POSIX 2008 and BSD names by default, as
        # _DEFAULT_SOURCE does; glibc's __nonnull(...) is not the Darwin
        # compiler's nullability keyword.
        "-nostdinc", "-D_DEFAULT_SOURCE", "-U__nonnull", "-U__nullable",
        "-isystem", work_dir,
        "-isystem", os.path.join(here, "darwin"),
        "-isystem", args.libcxx,
        "-isystem", os.path.join(resource, "include"),
        "-isystem", os.path.join("/usr/include", multiarch),
        "-isystem", "/usr/include",
    ]


def language_flags(path):
    if path.endswith(".mm"):
        return ["-x", "objective-c++", "-fblocks", "-fobjc-arc"]
    return ["-x", "c++"]


def kept_flags(command):
    """Include directories and definitions of one compile command, the sim
    backend's directory swapped for the macOS one."""
    words = command["arguments"] if "arguments" in command else command["command"].split()
    kept = []
    i = 0
    while i < len(words):
        w = words[i]
        for flag in ("-I", "-isystem", "-iquote", "-D"):
            if w == flag and i + 1 < len(words):
                kept += [flag, words[i + 1]]
                i += 1
                break
            if w.startswith(flag) and w != flag and flag != "-isystem":
                kept.append(w)
                break
        i += 1
    return [k.replace("/platform/sim", "/platform/macos") for k in kept]


def apple_sources(source_dir, build_dir):
    """(file, flags) for every source the Apple build compiles."""
    db = os.path.join(build_dir, "compile_commands.json")
    if not os.path.exists(db):
        fail(f"{db} is missing: configure the build first (CMAKE_EXPORT_COMPILE_COMMANDS)")
    with open(db) as f:
        commands = json.load(f)
    source_dir = os.path.realpath(source_dir)
    build_dir = os.path.realpath(build_dir)
    sources = {}
    for c in commands:
        path = os.path.realpath(os.path.join(c["directory"], c["file"]))
        rel = os.path.relpath(path, source_dir)
        generated = os.path.commonpath([path, build_dir]) == build_dir
        if generated or rel.startswith("..") or rel.startswith(SIM_ONLY):
            continue  # generated (the sim's sample desktop) or not built on a Mac
        sources.setdefault(rel, kept_flags(c))
    macos = os.path.join(source_dir, "platform", "macos")
    backend = sorted(n for n in os.listdir(macos) if n.endswith((".cpp", ".mm")))
    if not any(n.endswith(".mm") for n in backend):
        fail("no .mm file in platform/macos")
    for name in backend:
        # The include directories of the macOS build; the SDK's frameworks
        # are the declarations of platform/macos/check.
        sources[f"platform/macos/{name}"] = ["-I", os.path.join(source_dir, "common"), "-I", macos,
                                             "-I", os.path.join(macos, "check")]
    for group in ("common/", "tests/unit/", "tests/fuzz/", "bench/"):
        if not any(rel.startswith(group) for rel in sources):
            fail(f"no file of {group} among the build's sources: is {build_dir} a full build?")
    return sorted(sources.items())


def compile_one(flags, source_dir, rel, extra):
    path = os.path.join(source_dir, rel)
    done = subprocess.run(flags + language_flags(rel) + extra + [path], capture_output=True, text=True)
    return done.returncode == 0 and not done.stderr.strip(), done.stdout + done.stderr


PROBES = [
    # (name, language, code, must compile, what the failure must say)
    ("libc++ annotations", ".cpp",
     "#include <charconv>\nvoid f(char* b, double d) { (void)std::to_chars(b, b + 32, d); }\n",
     False, r"unavailable"),
    ("unguarded newer API", ".mm",
     "#include <os/availability.h>\n"
     "extern \"C\" void newerThanTarget(void) API_AVAILABLE(macos(99.0));\n"
     "void f() { newerThanTarget(); }\n",
     False, r"only available on macOS 99\.0"),
    ("guarded newer API", ".mm",
     "#include <os/availability.h>\n"
     "extern \"C\" void newerThanTarget(void) API_AVAILABLE(macos(99.0));\n"
     "void f() { if (@available(macOS 99.0, *)) newerThanTarget(); }\n",
     True, None),
]


def run_probes(flags, source_dir, work_dir):
    check_dir = os.path.join(source_dir, "platform", "macos", "check")
    for name, suffix, code, must_compile, expected in PROBES:
        path = os.path.join(work_dir, "probe" + suffix)
        with open(path, "w") as f:
            f.write(code)
        done = subprocess.run(flags + language_flags(path) + ["-I", check_dir, path],
                              capture_output=True, text=True)
        ok = done.returncode == 0
        if ok != must_compile or (expected and not re.search(expected, done.stderr)):
            print(done.stdout + done.stderr)
            fail(f"probe '{name}' {'failed' if must_compile else 'compiled'}: the arrangement does not"
                 " see what it should")
        print(f"ok      probe: {name} ({'accepted' if must_compile else 'refused'}, as it must be)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("source_dir")
    parser.add_argument("build_dir")
    parser.add_argument("--clang", default="clang++-16")
    parser.add_argument("--libcxx", default="/usr/lib/llvm-16/include/c++/v1")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--only", help="check only the files whose path matches this expression")
    args = parser.parse_args()

    if subprocess.run(["sh", "-c", f"command -v {args.clang}"], capture_output=True).returncode != 0:
        fail(f"{args.clang} not found (Debian package clang-16; make deps installs it)")
    if not os.path.exists(os.path.join(args.libcxx, "__config_site")):
        fail(f"no libc++ headers in {args.libcxx} (Debian package libc++-16-dev; make deps installs it)")

    here = os.path.dirname(os.path.realpath(__file__))
    target = deployment_target(args.source_dir)
    with tempfile.TemporaryDirectory(prefix="apple_check_") as work_dir:
        write_config_site(args.libcxx, work_dir)
        flags = base_flags(args, work_dir, here, target)
        print(f"target {flags[1][9:]}, libc++ headers {args.libcxx} with Apple's availability annotations")
        run_probes(flags, args.source_dir, work_dir)

        sources = apple_sources(args.source_dir, args.build_dir)
        if args.only:
            sources = [s for s in sources if re.search(args.only, s[0])]
        failed = []
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            results = pool.map(lambda s: compile_one(flags, args.source_dir, s[0], s[1]), sources)
            for (rel, _), (ok, output) in zip(sources, results):
                if ok:
                    print(f"ok      {rel}")
                else:
                    print(output.rstrip())
                    print(f"FAILED  {rel}")
                    failed.append(rel)
    print(f"{len(sources)} files, {len(failed)} failed")
    if failed:
        sys.exit(1)


if __name__ == "__main__":
    main()
