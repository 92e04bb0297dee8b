#!/usr/bin/env bash
# The speed of a whole --record at the large sizes, for one globz or several side by side (a
# build of another commit, say): each size REPEATS times (default 3), the builds taking turns
# so that a change of the machine's load falls on all. Prints the fastest and the median
# times real time, globz's own share of the recording's CPU (all of globz's, ffmpeg's apart)
# and the load average before and after. SINK=1 records into an ffmpeg that reads the picture
# and throws it away: globz's own speed.
#   bench/record.sh [GLOBZ...]            (default build/globz)
#   RECORD_SIZES="1920x1440 2560x1920" REPEATS=3 SINK=0
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[ $# -eq 0 ] && set -- "$ROOT/build/globz"
for globz in "$@"; do
    [ -x "$globz" ] || { echo "bench/record.sh: no $globz (build first)" >&2; exit 2; }
done
command -v ffmpeg >/dev/null || { echo "bench/record.sh: needs ffmpeg" >&2; exit 2; }

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
# An ffmpeg found first on the PATH that runs the real one and writes down its CPU time.
mkdir "$WORK/bin"
cat >"$WORK/bin/ffmpeg" <<EOF
#!/usr/bin/env bash
if [ "\${SINK:-0}" = 1 ]; then cat <&3 >/dev/null; else "$(command -v ffmpeg)" "\$@"; fi
status=\$?
times >"$WORK/ffmpeg-times" # its own, then its children's
exit \$status
EOF
chmod +x "$WORK/bin/ffmpeg"

python3 - "$ROOT/build/data" "$WORK" "${RECORD_SIZES:-1920x1440 2560x1920}" \
    "${REPEATS:-3}" "$@" <<'PY'
import os, re, statistics, subprocess, sys

data, work, sizes, repeats, builds = sys.argv[1], sys.argv[2], sys.argv[3].split(), int(sys.argv[4]), sys.argv[5:]
env = dict(os.environ, PATH=os.path.join(work, "bin") + ":" + os.environ["PATH"])

def seconds(text):  # "0m1.250s" as bash's times prints it
    m = re.fullmatch(r"(\d+)m([\d.]+)s", text)
    return int(m.group(1)) * 60 + float(m.group(2))

def record(globz, size):
    video = os.path.join(work, "v.mp4")
    p = subprocess.Popen([globz, "--record", video, "--record-size", size, "--dir", data],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, env=env)
    err = p.stderr.read()
    _, status, usage = os.wait4(p.pid, 0)
    m = re.search(r"\(([\d.]+) times real time\)", err)
    if status != 0 or not m:
        sys.exit(f"bench/record.sh: {globz} failed: {err.strip().splitlines()[-1:]}")
    user, system = open(os.path.join(work, "ffmpeg-times")).read().split("\n")[1].split()
    ffmpeg = seconds(user) + seconds(system)
    total = usage.ru_utime + usage.ru_stime  # globz with ffmpeg, its child
    return float(m.group(1)), (total - ffmpeg) / total, total

load_before = os.getloadavg()
results = {(b, s): [] for b in builds for s in sizes}
for size in sizes:
    for _ in range(repeats):
        for b in builds:
            results[(b, size)].append(record(b, size))
load_after = os.getloadavg()

print(f"{'sink' if os.environ.get('SINK') == '1' else 'ffmpeg'}, {repeats} runs each, "
      f"cores allowed {len(os.sched_getaffinity(0))}, load average {load_before[0]:.1f} "
      f"before, {load_after[0]:.1f} after")
print(f"{'build':<40} {'size':>9} {'fastest':>8} {'median':>7} {'globz CPU':>9} {'CPU s':>6}")
for (b, size), runs in results.items():
    speeds = [r[0] for r in runs]
    best = max(runs)
    print(f"{b[-40:]:<40} {size:>9} {max(speeds):>7.1f}x {statistics.median(speeds):>6.1f}x "
          f"{100 * statistics.median(r[1] for r in runs):>8.1f}% {best[2]:>6.0f}")
PY
