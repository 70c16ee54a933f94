#!/usr/bin/env python3
"""The check that no product code opens a file by its name (scripts/check-file-opens), over
objects the build compiled one case each (file_opens_cases.cpp): every spelling of a forbidden
call is found, an allowed call passes, the allow-list stays true, and a build it cannot look at
fails loudly.

    check_file_opens_test.py <check> <case>=<object>...
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile

# By case: what the check must name (a piece of the symbol it reports); None for the clean case.
EXPECTED = {
    "clean": None,
    "ifstream": "std::basic_ifstream<char, std::char_traits<char> >::basic_ifstream(",
    "basic_ifstream": "std::basic_ifstream<char, std::char_traits<char> >::basic_ifstream(char const*",
    "using_namespace_std": "std::basic_ifstream<char, std::char_traits<char> >::basic_ifstream(",
    "ofstream_open": "std::basic_ofstream<char, std::char_traits<char> >::open(",
    "fstream_path": "std::basic_fstream<char, std::char_traits<char> >::basic_fstream(",
    "filebuf": "std::basic_filebuf<char, std::char_traits<char> >::open(",
    "fopen": "calls fopen ",
    "fopen64": "calls fopen64 ",
    "freopen": "calls freopen ",
    "open": "calls open ",
    "open64": "calls open64 ",
    "openat_cwd": "calls openat ",
    "creat": "calls creat ",
    "function_pointer": "calls open ",
    "syscall": "calls syscall ",
    "std_remove": "calls remove ",
    "unlink": "calls unlink ",
    "rename": "calls rename ",
    "mkdir": "calls mkdir ",
    "truncate": "calls truncate ",
    "chmod": "calls chmod ",
    "stat": "calls stat ",
    "access": "calls access ",
    "realpath": "calls realpath ",
    "opendir": "calls opendir ",
    "dlopen": "calls dlopen ",
    "system": "calls system ",
    "shm_open": "calls shm_open ",
    "sem_open": "calls sem_open ",
    "posix_spawn_file_actions_addopen": "calls posix_spawn_file_actions_addopen ",
    "fts_open": "calls fts_open ",
    "fts64_open": "calls fts64_open ",
    "StartProcess": "calls sys::StartProcess(std::",
    "IsOwnedAndNotWritableByOthers": "calls sys::IsOwnedAndNotWritableByOthers(std::",
    "filesystem_remove": "std::filesystem::remove(",
    "filesystem_exists": "std::filesystem::status(",
    "filesystem_listing": "std::filesystem::__cxx11::directory_iterator::directory_iterator(",
    "xmlReadFile": "calls xmlReadFile ",
    "QFile_setFileName": "QFile::setFileName(",
    "QFile": "QFile::QFile(QString const&)",
    "QFile_remove": "QFile::remove(QString const&)",
    "QSaveFile": "QSaveFile::QSaveFile(QString const&)",
    "QTemporaryFile": "QTemporaryFile::QTemporaryFile()",
    "QSettings": "QSettings::QSettings(QString const&, QSettings::Format",
    "QDir_remove": "QDir::remove(QString const&)",
    "QDir_mkpath": "QDir::mkpath(QString const&)",
    "QDir_entryList": "QDir::entryList(",
    "QFileInfo_exists": "QFileInfo::exists(QString const&)",
    "QFileInfo_isDir": "QFileInfo::isDir()",
    "QFileInfo_isFile": "QFileInfo::isFile()",
    "QImage_load": "QImage::load(QString const&",
    "QImage": "QImage::QImage(QString const&",
    "QPixmap": "QPixmap::QPixmap(QString const&",
    "QIcon": "QIcon::QIcon(QString const&)",
    "QImageReader": "QImageReader::QImageReader(QString const&",
    "QTextBrowser_setSource": "QTextBrowser::setSource(",
    "QPrinter_setOutputFileName": "QPrinter::setOutputFileName(QString const&)",
    "QPdfWriter": "QPdfWriter::QPdfWriter(QString const&)",
    "QProcess": "QProcess::startDetached(",
}

failures = []


def fail(what):
    failures.append(what)
    print("FAILED: " + what)


class Tree:
    """A source tree and a build of the given objects, named as product (or other) sources."""

    def __init__(self, base):
        self.root = os.path.join(base, "src")
        self.build = os.path.join(base, "build")
        os.makedirs(self.root)
        os.makedirs(self.build)
        self.entries = []

    def add(self, source, obj, target="product", generated=False):
        """`obj` copied into the build as the object of `source` in `target`."""
        where = self.build if generated else self.root
        path = os.path.join(where, source)
        out = os.path.join(self.build, "CMakeFiles", target + ".dir", source + ".o")
        os.makedirs(os.path.dirname(out), exist_ok=True)
        if obj is not None:
            shutil.copyfile(obj, out)
        self.entries.append({"directory": self.build, "file": path,
                             "command": "c++ -o %s -c %s" % (os.path.relpath(out, self.build), path)})
        return out

    def write(self):
        with open(os.path.join(self.build, "compile_commands.json"), "w") as f:
            json.dump(self.entries, f)


def run(check, tree, allowed="", env=None):
    allow = os.path.join(tree.build, "allowed")
    with open(allow, "w") as f:
        f.write(allowed)
    tree.write()
    r = subprocess.run([sys.executable, check, tree.build, "--root", tree.root, "--allowed", allow],
                       capture_output=True, text=True, env=env)
    return r.returncode, r.stdout + r.stderr


def main():
    check = sys.argv[1]
    objects = dict(a.split("=", 1) for a in sys.argv[2:])
    missing = set(EXPECTED) - set(objects)
    if missing or set(objects) - set(EXPECTED):
        fail("the cases built and the cases expected differ: %s" % sorted(missing ^ (set(objects) - set(EXPECTED))))

    # Each spelling alone in a product object of its own: every one found and named by its object;
    # the clean one passes. (One run of the check over all of them, as over a build.)
    with tempfile.TemporaryDirectory() as base:
        tree = Tree(base)
        for case in sorted(set(EXPECTED) & set(objects)):
            tree.add("app/%s.cpp" % case, objects[case])
        code, out = run(check, tree)
        if code != 1:
            fail("expected exit 1 for the cases, got %d:\n%s" % (code, out))
        lines = out.splitlines()
        for case, expected in sorted(EXPECTED.items()):
            if case not in objects:
                continue
            named = [l for l in lines if l.startswith("app/%s.cpp: " % case)]
            if expected is None:
                if named:
                    fail("%s: the check finds what opens nothing by name:\n%s" % (case, "\n".join(named)))
            elif not any(expected in l for l in named):
                fail("%s: expected a line naming %r, got:\n%s" % (case, expected, "\n".join(named) or "nothing"))

    with tempfile.TemporaryDirectory() as base:
        # An allowed call passes; the reason is required; an entry that matches nothing fails.
        tree = Tree(base)
        tree.add("ports/serial.cpp", objects["open"])
        tree.add("app/clean.cpp", objects["clean"])
        code, out = run(check, tree, "# A serial port: a device by design.\nports/serial.cpp  open\n")
        if code != 0:
            fail("an allowed call is refused (%d):\n%s" % (code, out))
        code, out = run(check, tree, "ports/serial.cpp  open\n")
        if code != 2 or "without its reason" not in out:
            fail("an entry without its reason is taken (%d):\n%s" % (code, out))
        code, out = run(check, tree, "# A serial port.\nports/serial.cpp  open\n"
                                     "# Not needed.\napp/clean.cpp  fopen\n")
        if code != 1 or "app/clean.cpp  fopen" not in out:
            fail("an entry that matches nothing passes (%d):\n%s" % (code, out))
        # An allowance is for its object only.
        code, out = run(check, tree, "# Elsewhere.\nports/other.cpp  open\n")
        if code != 1 or "ports/serial.cpp: calls open" not in out:
            fail("an allowance for another object let the call pass (%d):\n%s" % (code, out))

    with tempfile.TemporaryDirectory() as base:
        # Tests are not product code; a generated object of a product target is, of a test
        # target it is not.
        tree = Tree(base)
        tree.add("app/clean.cpp", objects["clean"])
        tree.add("app/tests/writer_test.cpp", objects["fopen"], target="app_tests")
        tree.add("app_tests_autogen/mocs_compilation.cpp", objects["QFile"], target="app_tests", generated=True)
        # A component's own folders of tests, fuzz targets and test support, wherever the
        # component lies, and the benchmarks.
        for source in ["platform/xml/fuzz/reader_fuzz.cpp", "outside/links/tests/fuzz/link_fuzz.cpp",
                       "platform/ui/testsupport/gui_main.cpp", "probedrive/commands/tests/reply_test.cpp",
                       "bench/save_bench.cpp", "scripts/tests/case.cpp"]:
            tree.add(source, objects["fopen"], target="other_tests")
        code, out = run(check, tree)
        if code != 0:
            fail("test code is checked (%d):\n%s" % (code, out))
        # A folder named like them deeper in a component's sources, or a component's folder
        # named so, is product code.
        checked = ["app/src/tests/helper.cpp", "app/src/fuzz/parse.cpp", "lossdesk/src/testsupport/x.cpp",
                   "platform/tests/x.cpp", "outside/links/src/tests/serial.cpp"]
        with tempfile.TemporaryDirectory() as other:
            deeper = Tree(other)
            for source in checked:
                deeper.add(source, objects["fopen"])
            code, out = run(check, deeper)
            for source in checked:
                if "%s: calls fopen " % source not in out:
                    fail("%s is not checked as product code (%d):\n%s" % (source, code, out))
        tree.add("product_autogen/mocs_compilation.cpp", objects["QFile"], generated=True)
        code, out = run(check, tree)
        if code != 1 or "build:product_autogen/mocs_compilation.cpp: calls QFile::QFile" not in out:
            fail("a generated object of a product target is not checked (%d):\n%s" % (code, out))

    # What it cannot look at fails loudly: exit 2 and why.
    for what, prepare, words in [
        ("an empty build", lambda t: None, "no product object"),
        ("only tests", lambda t: t.add("app/tests/a_test.cpp", objects["clean"], target="app_tests"), "no product object"),
        ("an object not built", lambda t: t.add("app/late.cpp", None), "missing"),
        ("an object nm cannot read", lambda t: open(t.add("app/bad.cpp", objects["clean"]), "w").write("no object"),
         "nm could not read"),
    ]:
        with tempfile.TemporaryDirectory() as base:
            tree = Tree(base)
            prepare(tree)
            code, out = run(check, tree)
            if code != 2 or words not in out:
                fail("%s: expected exit 2 saying %r, got %d:\n%s" % (what, words, code, out))
    with tempfile.TemporaryDirectory() as base:
        tree = Tree(base)
        r = subprocess.run([sys.executable, check, tree.build, "--root", tree.root], capture_output=True, text=True)
        if r.returncode != 2 or "no build to look at" not in r.stderr:
            fail("no compile database: expected exit 2, got %d:\n%s" % (r.returncode, r.stdout + r.stderr))
        tree.add("app/clean.cpp", objects["clean"])
        code, out = run(check, tree, env=dict(os.environ, NM=os.path.join(base, "no-nm-here")))
        if code != 2 or "nm" not in out or "not there" not in out:
            fail("without nm: expected exit 2, got %d:\n%s" % (code, out))

    if failures:
        print("%d failure(s)" % len(failures))
        return 1
    print("check-file-opens: %d cases found, the allow-list and the loud failures hold" % (len(EXPECTED) - 1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
