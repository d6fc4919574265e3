#!/usr/bin/env python3
"""DOSBox itself as the oracle of the drive map.

Each row of the table is a DOS tree, DOSBox configuration files and a ZORV.CFG. The row is
run through zorvcfg --drives and --check, and through Debian's dosbox (0.74-3) started in
the directory of ZORV.CFG without -conf, headless (SDL_VIDEODRIVER=dummy), with a HOME of
the row's own. Where a row's file says PROBE, DOSBox's copy of it mounts Y: and runs a batch
file there that writes DOSBox's mount listing, its PATH and an IF EXIST for each path of
ZORV.CFG (the probe is a batch file because DOSBox 0.74 drops -c commands beyond about ten;
it stands before any exit, and a file DOSBox does not read never runs its probe). A row
agrees when the drives DOSBox mounts are the ones --drives maps, the paths DOSBox finds are
the ones --check finds, DOSBox's PATH is the DOS PATH --drives shows (Z:\\, DOSBox's own,
where it shows none), and the file DOSBox says it loads is the one --drives says DOSBox reads.

    tests/dosbox/oracle.py PROGRAM [--jobs N] [--keep DIR] [ROW-NAME...]

Prints one line per row and "dosbox: N of M rows agree"; exit status 1 when a row differs.
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

FORMATS = "[MOD]\r\nFORMAT=MOD\r\nMASK=M\r\n"
USER = "home/.dosbox/dosbox-0.74-3.conf"
LOCAL = "dos/zorv/dosbox.conf"
SWITCH = {"ARJ_PATH": "USE_ARJ", "ZIP_PATH": "USE_ZIP", "LHA_PATH": "USE_LHA", "RAR_PATH": "USE_RAR",
          "HA_PATH": "USE_HA", "ZOO_PATH": "USE_ZOO"}
DIRECTORY_KEYS = ("START_PATH", "TEMP", "RIPPER_DIR")

# name, the tree (a trailing / makes a directory), the configuration files (@ROW@ is the
# row's directory), and the paths of ZORV.CFG: (key, DOS path). Every row's ZORV.CFG lies in
# dos/zorv, where DOSBox is started.
ROWS = [
    ("8.3 names both ways",
     ["dos/my modules/", "dos/longdirectory/", "dos/utilities/arj.exe", "dos/test test/cp.exe"],
     {USER: "[autoexec]\nmount c @ROW@/dos\nPROBE\n"},
     [("START_PATH", "C:\\MYMODU~1"), ("TEMP", "C:\\LONGDIRECTORY"), ("RIPPER_DIR", "C:\\LONGDI~1"),
      ("ARJ_PATH", "C:\\UTILIT~1\\ARJ.EXE"), ("ZIP_PATH", "C:\\UTILITIES\\ARJ.EXE"),
      ("PLAYER", "C:\\TESTTE~1\\CP.EXE")]),
    ("wildcards match the DOS names",
     ["dos/readme.text", "dos/sub/Notes.Md"],
     {USER: "[autoexec]\nmount c @ROW@/dos\nPROBE\n"},
     [("ARJ_PATH", "C:\\*.TEX"), ("ZIP_PATH", "C:\\README~1.*"), ("LHA_PATH", "C:\\READ*.TEX"),
      ("RAR_PATH", "C:\\*.TEXT"), ("HA_PATH", "C:\\README.*"), ("ZOO_PATH", "C:\\SUB\\NOTES.M?")]),
    ("~N in the order the host lists, the case of a valid name taken",
     ["dos/longdirectory1/one.exe", "dos/longdirectory2/two.exe", "dos/zorvx/a.exe", "dos/ZORVX/b.exe",
      "dos/readme.txt.bak/", "dos/ABCDEFGHIJ/", "dos/trailing./"],
     {USER: "[autoexec]\nmount c @ROW@/dos\nPROBE\n"},
     [("ARJ_PATH", "C:\\LONGDI~1\\ONE.EXE"), ("ZIP_PATH", "C:\\LONGDI~2\\TWO.EXE"),
      ("LHA_PATH", "C:\\ZORVX\\A.EXE"), ("RAR_PATH", "C:\\ZORVX~1\\B.EXE"), ("TEMP", "C:\\README~1.BAK"),
      ("RIPPER_DIR", "C:\\ABCDEFGHIJKL"), ("START_PATH", "C:\\TRAILING")]),
    ("a dosbox.conf where DOSBox starts, and no other file",
     ["dos/a/", "dos/b/"],
     {USER: "[autoexec]\nmount c @ROW@/dos/a\nPROBE\n", LOCAL: "[autoexec]\nmount d @ROW@/dos/b\nPROBE\n"},
     []),
    ("its own version's file, not the one changed last",
     ["dos/a/", "dos/b/", "dos/c/"],
     {USER: "[autoexec]\nmount c @ROW@/dos/a\nPROBE\n",
      "home/.dosbox/dosbox-SVN.conf": "[autoexec]\nmount d @ROW@/dos/b\nPROBE\n",
      "home/.dosbox/dosbox-0.74-2.conf": "[autoexec]\nmount e @ROW@/dos/c\nPROBE\n"},
     []),
    ("its own version's file, not a newer release's",
     ["dos/a/", "dos/b/"],
     {USER: "[autoexec]\nmount c @ROW@/dos/a\nPROBE\n",
      "home/.dosbox/dosbox-0.75.conf": "[autoexec]\nmount d @ROW@/dos/b\nPROBE\n"},
     []),
    ("a failed mount leaves the letter free",
     ["dos/zorv/"],
     {USER: "[autoexec]\nmount c @ROW@/gone\nmount d @ROW@/gone\nmount c @ROW@/dos\nPROBE\n"},
     [("TEMP", "C:\\ZORV"), ("RIPPER_DIR", "D:\\")]),
    ("nothing after exit",
     ["dos/mods/"],
     {USER: "[autoexec]\nmount c @ROW@/dos\nPROBE\nexit\nmount d @ROW@/dos/mods\n"},
     [("TEMP", "D:\\")]),
    ("set, then %NAME%",
     ["dos/mods/", "dos/util/"],
     {USER: "[autoexec]\nset ROOT=@ROW@/dos\nmount c %ROOT%\nset sub=mods\nmount d %root%/%SUB%\n"
            "mount e %ROOT%/%NONE%util\nmount f %ROOT%/%%util\nPROBE\n"},
     []),
    ("goto jumps over what lies between",
     ["dos/mods/", "dos/util/"],
     {USER: "[autoexec]\nmount c @ROW@/dos\ngoto skip\nmount d @ROW@/dos/mods\n  :SKIP here\n"
            "mount e @ROW@/dos/util\ngoto :end\nmount f @ROW@/dos\n:end\nPROBE\n"},
     []),
    ("if exist, and if with strings",
     ["dos/zorv/", "dos/mods/"],
     {USER: "[autoexec]\nmount c @ROW@/dos\nif exist Z:\\MOUNT.COM mount d @ROW@/dos/mods\n"
            "if exist C:\\NOFILE mount e @ROW@/dos\nif not exist C:\\NOFILE mount f @ROW@/dos\n"
            "if exist c:\\zorv\\nul mount g @ROW@/dos\nif exist q:\\nul mount h @ROW@/dos\n"
            "set X=1\nif \"%X%\"==\"1\" mount i @ROW@/dos\nif %X% == 2 mount j @ROW@/dos\nPROBE\n"},
     []),
    ("section names as DOSBox reads them",
     ["dos/mods/", "dos/util/"],
     {USER: "[sdl]\nfullscreen=false\n[autoexec] # the drives\nmount c @ROW@/dos\n[foo]\n"
            "mount d @ROW@/dos/mods\n[ autoexec ]\nmount e @ROW@/dos/util\n[dos]\nxms=true\n"
            "mount f @ROW@/dos\n[AUTOEXEC]\nPROBE\n"},
     []),
    ("a tab is no blank, ~ and ~user",
     ["dos/", "home/dos/"],
     {USER: "[autoexec]\nmount\tc @ROW@/dos\nmount d\t@ROW@/dos\nmount e ~/dos\nmount f ~root/\n"
            "mount g ~nosuchuser1234/x\nPROBE\n"},
     []),
    ("quotes, -t cdrom, -label, -freesize, mount -u",
     ["dos/with blank/", "dos/cd/", "dos/a/", "home/games/"],
     {USER: "[autoexec]\nmount c \"@ROW@/dos/with blank\"\nmount d @ROW@/dos/cd -t cdrom -label GAMES\n"
            "mount -t cdrom -label X e @ROW@/dos/cd\nmount f @ROW@/dos/a -freesize 1024\n"
            "mount -freesize 10 g @ROW@/dos/a\nmount h @ROW@/dos/a\nmount -u h\nmount i @ROW@/dos/a\n"
            "mount i -U\nmount j @ROW@/dos/a -t CDROM\nmount k \"~/games\"\nPROBE\n"},
     []),
    ("@echo off, comments, CRLF, z:\\mount.com",
     ["dos/zorv/", "dos/util/"],
     {USER: "[autoexec]\r\n@echo off\r\n# mount e @ROW@/dos\r\n  # mount f @ROW@/dos\r\n"
            "rem mount g @ROW@/dos\r\n:: mount h @ROW@/dos\r\nz:\\mount.com c @ROW@/dos # the tree\r\n"
            "Z:\\MOUNT d @ROW@/dos/util\r\nMOUNT.EXE i @ROW@/dos\r\n@mount j @ROW@/dos\r\nPROBE\r\n"},
     [("TEMP", "C:\\ZORV\\"), ("RIPPER_DIR", "j:\\util")]),
    ("the DOS PATH, and a relative mount in the dosbox.conf where DOSBox starts",
     ["dos/zorv/", "dos/util/"],
     {LOCAL: "[autoexec]\nmount c ..\nmount d ../util\npath C:\\ZORV;D:\\\nset PATH=%PATH%;C:\\UTIL\nPROBE\n"},
     [("TEMP", "C:\\ZORV"), ("RIPPER_DIR", "D:\\")]),
    ("a batch file run without call does not come back",
     ["dos/go.bat", "dos/mods/"],
     {USER: "[autoexec]\nmount c @ROW@/dos\nmount d @ROW@/dos/mods\nPROBE\nc:\\go.bat\nmount e @ROW@/dos\n"},
     []),
]


def build_row(base, index, row):
    name, tree, files, paths = row
    root = os.path.join(base, "r%02d" % index)
    for sub in ("home", "probe", "dos/zorv"):
        os.makedirs(os.path.join(root, sub), exist_ok=True)
    for entry in tree:
        path = os.path.join(root, entry)
        if entry.endswith("/"):
            os.makedirs(path, exist_ok=True)
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            open(path, "wb").close()
    cfg, keys = [], []
    for key, dos in paths:
        if key in SWITCH:
            cfg.append(SWITCH[key] + "=TRUE")
        if key == "PLAYER":
            cfg.append("[P%d]" % len(keys))
        cfg.append("%s=%s" % (key, dos))
        keys.append((key if key != "PLAYER" else "PLAYER of [P%d]" % len(keys), key, dos))
    with open(os.path.join(root, "dos/zorv/ZORV.CFG"), "w", newline="") as f:
        f.write("".join(line + "\r\n" for line in cfg))
    with open(os.path.join(root, "dos/zorv/ZORV.FMT"), "w", newline="") as f:
        f.write(FORMATS)
    return root, keys


def write_files(root, files, probe):
    for relative, text in files.items():
        path = os.path.join(root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        text = text.replace("@ROW@", root)
        if probe:
            end = "\r\n" if "\r\n" in text else "\n"
            text = text.replace("PROBE", 'mount y "%s/probe"%sy:\\P.BAT' % (root, end))
        else:
            text = text.replace("PROBE", "rem the probe")
        with open(path, "w", newline="") as f:
            f.write(text)


def run_program(program, root, keys):
    env = {k: v for k, v in os.environ.items() if k not in ("XDG_CONFIG_HOME", "TERM")}
    env["HOME"] = os.path.join(root, "home")
    drives = subprocess.run([program, "--drives", "dos/zorv"], cwd=root, env=env, capture_output=True,
                            text=True, errors="replace", timeout=60)
    check = subprocess.run([program, "--check", "dos/zorv"], cwd=root, env=env, capture_output=True,
                           text=True, errors="replace", timeout=60)
    # No DOS PATH line: the PATH DOSBox sets itself.
    mapped, dos_path, reads = {}, "Z:\\", None
    for line in drives.stdout.splitlines():
        m = re.match(r"^([A-Z]): (/.*)  \(", line)
        if m and not line[3:].startswith("cannot be looked into"):
            mapped[m.group(1)] = os.path.realpath(line[3:line.rfind("  (")])
        if line.startswith("DOS PATH "):
            dos_path = line[len("DOS PATH "):line.rfind("  (")]
        # DOSBox's own line (not DOSBox Staging's or DOSBox-X's): the one file it reads.
        own = re.match(r"^DOSBox \S+ reads (.+?), its own version's file", line)
        if own:
            reads = own.group(1)
        elif re.match(r"^DOSBox started in .* reads its dosbox\.conf and no other file$", line):
            reads = "dosbox.conf"
    missing = set()
    for line in check.stdout.splitlines():
        m = re.match(r"^dos/zorv/ZORV\.CFG:\d+: (.*)$", line)
        if not m:
            continue
        message = m.group(1)
        listed = re.search(r"not looked for \((.*?)\): map it", message)
        if message.startswith("drive ") and listed:
            missing.update(listed.group(1).split(", "))
        else:
            for shown, _, _ in keys:
                if message.startswith(shown + " '"):
                    missing.add(shown)
    found = {shown for shown, _, _ in keys if shown not in missing}
    return mapped, found, dos_path, reads, drives.stdout + check.stdout


def run_dosbox(root, keys):
    probe = ["@echo off", "mount > Y:\\M.TXT", "echo %PATH% > Y:\\PATH.TXT"]
    for i, (shown, key, dos) in enumerate(keys):
        target = dos.rstrip("\\") + "\\NUL" if key in DIRECTORY_KEYS else dos
        probe.append("if exist %s echo K%d >> Y:\\F.TXT" % (target, i))
    probe.append("exit")
    with open(os.path.join(root, "probe/P.BAT"), "w", newline="") as f:
        f.write("\r\n".join(probe) + "\r\n")
    env = dict(os.environ, HOME=os.path.join(root, "home"), SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    env.pop("XDG_CONFIG_HOME", None)
    try:
        log = subprocess.run(["dosbox"], cwd=os.path.join(root, "dos/zorv"), env=env, capture_output=True,
                             text=True, errors="replace", timeout=60).stdout
    except subprocess.TimeoutExpired:
        return None, None, None, None
    def read(name):
        try:
            with open(os.path.join(root, "probe", name), "rb") as f:
                return f.read().decode("latin-1")
        except OSError:
            return None
    listing = read("M.TXT")
    if listing is None:
        return None, None, None, log
    mounted = {}
    for line in listing.replace("-" * 80, "\n").replace("\r", "").split("\n"):
        m = re.match(r"^([A-Z])\s+(?:local directory|CDRom)\s+(.*/)\s*\S*\s*$", line)
        if m and m.group(1) not in "YZ":
            # A relative directory is DOSBox's own, from where it was started.
            mounted[m.group(1)] = os.path.realpath(os.path.join(root, "dos/zorv", m.group(2).rstrip()))
    present = set((read("F.TXT") or "").split())
    found = {shown for i, (shown, _, _) in enumerate(keys) if "K%d" % i in present}
    dos_path = (read("PATH.TXT") or "").strip()
    return mounted, found, dos_path, log


def agree(row_index, row, base, program):
    name, tree, files, paths = row
    root, keys = build_row(base, row_index, row)
    write_files(root, files, probe=False)
    mapped, found, dos_path, reads, shown = run_program(program, root, keys)
    write_files(root, files, probe=True)
    mounted, dosbox_found, dosbox_path, log = run_dosbox(root, keys)
    problems = []
    if mounted is None:
        problems.append("DOSBox ran no probe: it read no file of the row's probes")
    else:
        if mounted != mapped:
            problems.append("drives: DOSBox %s, --drives %s" % (sorted(mounted.items()), sorted(mapped.items())))
        if dosbox_found != found:
            problems.append("found: DOSBox %s, --check %s" % (sorted(dosbox_found), sorted(found)))
        if dos_path != dosbox_path:
            problems.append("DOS PATH: DOSBox %r, --drives %r" % (dosbox_path, dos_path))
    loaded = re.search(r"Loading primary settings from config file (\S+)", log or "")
    if loaded:
        wanted = loaded.group(1).replace(os.path.join(root, "home"), "~", 1)
        if wanted != reads:
            problems.append("DOSBox loads %s; --drives says it reads %s" % (wanted, reads))
    return name, problems, shown


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--keep")
    parser.add_argument("rows", nargs="*")
    args = parser.parse_intermixed_args()
    program = os.path.abspath(args.program)
    base = args.keep or tempfile.mkdtemp(prefix="zorv-dosbox-")
    rows = [(i, r) for i, r in enumerate(ROWS) if not args.rows or r[0] in args.rows]
    failed = 0
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            futures = [pool.submit(agree, i, r, base, program) for i, r in rows]
            for future in futures:
                name, problems, shown = future.result()
                print("%-72s %s" % (name, "agrees" if not problems else "DIFFERS"))
                for p in problems:
                    print("    " + p)
                if problems:
                    failed += 1
                    print("    zorvcfg said:\n" + "".join("      " + l + "\n" for l in shown.splitlines()))
    finally:
        if not args.keep:
            shutil.rmtree(base, ignore_errors=True)
    print("dosbox: %d of %d rows agree" % (len(rows) - failed, len(rows)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
