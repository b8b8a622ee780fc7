#!/bin/sh
# Extraction benchmark: noxunzip against Info-ZIP unzip, 7-Zip and bsdtar on the same archives,
# in one run, extracting to a tmpfs so that the figures measure the programs, not the disk.
#
#   bench/extract_bench.sh            # build noxunzip (Release), make the corpus, measure
#   RUNS=5 bench/extract_bench.sh     # fewer runs per command (default 10)
#   NOXUNZIP=/path/to/noxunzip bench/extract_bench.sh   # measure a given build
#
# The corpus is made once from files found on this machine and kept in bench/work/ (ignored
# by git): about 3,000 text and binary files (1 KiB to 1 MiB) from /usr/share, /usr/include and
# /usr/lib, and
# one 100 MB file of concatenated binaries. Each set is zipped by Info-ZIP zip (-6) and by
# 7-Zip (-tzip -mx=5). Every tool extracts every archive into /dev/shm; the trees are compared
# with the source before anything is timed.
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
WORK=$ROOT/bench/work
SHM=${SHM:-/dev/shm/noxbench.$$}
RUNS=${RUNS:-10}

for tool in zip unzip 7zz bsdtar python3 cmake ninja; do
  command -v "$tool" >/dev/null || { echo "extract_bench: $tool is missing" >&2; exit 1; }
done
[ -d /dev/shm ] || { echo "extract_bench: no /dev/shm" >&2; exit 1; }

# --- noxunzip ---------------------------------------------------------------------------------
if [ -z "${NOXUNZIP:-}" ]; then
  echo "== building noxunzip (Release) in bench/work/build"
  cmake -S . -B "$WORK/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNOX_GUI=OFF -DNOX_TESTS=OFF \
    >/dev/null
  cmake --build "$WORK/build" --target noxunzip >/dev/null
  NOXUNZIP=$WORK/build/bin/noxunzip
fi

# --- corpus -----------------------------------------------------------------------------------
# Files are taken in sorted order, so the corpus is the same on every run on one machine.
if [ ! -f "$WORK/corpus.done" ]; then
  echo "== making the corpus in bench/work/corpus"
  rm -rf "$WORK/corpus"
  mkdir -p "$WORK/corpus/files" "$WORK/corpus/big"
  find /usr/share /usr/include -type f \( -name '*.h' -o -name '*.txt' -o -name '*.html' \
      -o -name '*.py' -o -name '*.pm' -o -name '*.xml' -o -name 'copyright' \) \
      -size +1k -size -1024k 2>/dev/null | LC_ALL=C sort | head -n 2000 >"$WORK/text.list"
  find /usr/lib -type f \( -name '*.so*' -o -name '*.a' -o -name '*.mo' \) \
      -size +1k -size -1024k 2>/dev/null | LC_ALL=C sort | head -n 1000 >"$WORK/binary.list"
  cat "$WORK/text.list" "$WORK/binary.list" | while IFS= read -r f; do
    [ -r "$f" ] && cp --parents "$f" "$WORK/corpus/files/" 2>/dev/null || true
  done
  find /usr/lib /usr/bin -type f -size +1024k 2>/dev/null | LC_ALL=C sort | while IFS= read -r f; do
    cat "$f" 2>/dev/null || true
  done | head -c 100000000 >"$WORK/corpus/big/big.bin"
  touch "$WORK/corpus.done"
fi
FILES=$(find "$WORK/corpus/files" -type f | wc -l)
FILES_MB=$(du -sm "$WORK/corpus/files" | cut -f1)
BIG_MB=$(( $(stat -c %s "$WORK/corpus/big/big.bin") / 1000000 ))

# --- archives ---------------------------------------------------------------------------------
if [ ! -f "$WORK/archives.done" ]; then
  echo "== zipping with Info-ZIP zip and 7-Zip"
  rm -rf "$WORK/archives"
  mkdir -p "$WORK/archives"
  (cd "$WORK/corpus/files" && zip -qr -6 "$WORK/archives/files-zip.zip" . &&
     7zz a -bd -bso0 -tzip -mx=5 "$WORK/archives/files-7z.zip" .)
  (cd "$WORK/corpus/big" && zip -q -6 "$WORK/archives/big-zip.zip" big.bin &&
     7zz a -bd -bso0 -tzip -mx=5 "$WORK/archives/big-7z.zip" big.bin)
  touch "$WORK/archives.done"
fi

# --- measuring --------------------------------------------------------------------------------
mkdir -p "$SHM"
trap 'rm -rf "$SHM"' EXIT INT TERM
cp "$WORK"/archives/*.zip "$SHM/"
OUT=$SHM/out

# The commands, by tool; %A is the archive, %O the output directory (created empty first).
command_of() {
  case $1 in
    noxunzip) echo "$NOXUNZIP x %A -d %O -q --overwrite=always" ;;
    unzip) echo "unzip -qq -o %A -d %O" ;;
    7zz) echo "7zz x -y -bd -bso0 -bsp0 -o%O %A" ;;
    bsdtar) echo "bsdtar -xf %A -C %O" ;;
  esac
}
TOOLS="noxunzip unzip 7zz bsdtar"

echo "== checking every tool's tree against the source"
for archive in files-zip files-7z big-zip big-7z; do
  case $archive in files-*) source=$WORK/corpus/files ;; *) source=$WORK/corpus/big ;; esac
  for tool in $TOOLS; do
    rm -rf "$OUT" && mkdir -p "$OUT"
    cmd=$(command_of $tool | sed "s|%A|$SHM/$archive.zip|; s|%O|$OUT|")
    sh -c "$cmd" || { echo "extract_bench: $tool failed on $archive" >&2; exit 1; }
    diff -r "$source" "$OUT" >/dev/null ||
      { echo "extract_bench: $tool's tree of $archive differs from the source" >&2; exit 1; }
  done
done

echo "== measuring ($RUNS runs per command, median wall-clock time)"
for archive in files-zip files-7z big-zip big-7z; do
  set --
  for tool in $TOOLS; do
    cmd=$(command_of $tool | sed "s|%A|$SHM/$archive.zip|; s|%O|$OUT|")
    set -- "$@" -n "$tool" "$cmd"
  done
  if command -v hyperfine >/dev/null; then
    hyperfine --style none --warmup 1 --runs "$RUNS" --prepare "rm -rf $OUT && mkdir -p $OUT" \
      --export-json "$SHM/$archive.json" "$@" >"$SHM/hyperfine.log" 2>&1 ||
      { cat "$SHM/hyperfine.log" >&2; exit 1; }
  else
    # Without hyperfine: the same protocol by hand, times from python's monotonic clock.
    python3 - "$SHM/$archive.json" "$RUNS" "$OUT" "$@" <<'PY'
import json, resource, shutil, os, subprocess, sys, time
out_json, runs, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
args = sys.argv[4:]
results = []
for i in range(0, len(args), 3):
    name, cmd = args[i + 1], args[i + 2]
    times, user, system = [], 0.0, 0.0
    for r in range(runs + 1):
        shutil.rmtree(out, ignore_errors=True); os.makedirs(out)
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        t = time.monotonic(); subprocess.run(cmd, shell=True, check=True); t = time.monotonic() - t
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        if r > 0:
            times.append(t)
            user += (after.ru_utime - before.ru_utime) / runs
            system += (after.ru_stime - before.ru_stime) / runs
    results.append({"command": name, "times": times, "user": user, "system": system})
json.dump({"results": results}, open(out_json, "w"))
PY
  fi
done

python3 - "$SHM" "$FILES" "$FILES_MB" "$BIG_MB" <<'PY'
import json, os, statistics, sys
shm, files, files_mb, big_mb = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
archives = [("files-zip", f"{files} files, {files_mb} MB, zip -6"),
            ("files-7z", f"{files} files, {files_mb} MB, 7zz -mx=5"),
            ("big-zip", f"one {big_mb} MB file, zip -6"),
            ("big-7z", f"one {big_mb} MB file, 7zz -mx=5")]
tools = ["noxunzip", "unzip", "7zz", "bsdtar"]
print()
print("| archive | " + " | ".join(f"{t} (s)" for t in tools) + " | "
      + " | ".join(f"noxunzip / {t}" for t in tools[1:]) + " |")
print("|---" * (2 * len(tools)) + "|")
for name, what in archives:
    data = json.load(open(os.path.join(shm, name + ".json")))
    med = {r["command"]: statistics.median(r["times"]) for r in data["results"]}
    size = os.path.getsize(os.path.join(shm, name + ".zip")) / 1e6
    cells = [f"{med[t]:.3f}" for t in tools]
    ratios = [f"{med['noxunzip'] / med[t]:.2f}" for t in tools[1:]]
    print(f"| {what} ({size:.0f} MB) | " + " | ".join(cells) + " | " + " | ".join(ratios) + " |")
print()
print("Ratios are noxunzip's median time over the peer's: below 1 means noxunzip is faster.")
print()
print("CPU time (user + system, mean of the runs, s):")
print()
print("| archive | " + " | ".join(tools) + " |")
print("|---" * (len(tools) + 1) + "|")
for name, what in archives:
    data = json.load(open(os.path.join(shm, name + ".json")))
    cpu = {r["command"]: r["user"] + r["system"] for r in data["results"]}
    print(f"| {what} | " + " | ".join(f"{cpu[t]:.3f}" for t in tools) + " |")
PY
