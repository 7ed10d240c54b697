#!/usr/bin/env bash
# The end-to-end benchmark of the console download. Makes its own installation (VT5.ini without logging,
# Settings.ini, the company folders, a database whose company ACME has N active drivers), starts the stand-in
# service over HTTPS with an answer of 50 events for every driver, builds a bare libcurl client beside it, and
# times, for the same drivers over one connection each:
#   console   QuarrowDownloader /CompanyCode ACME ... (the whole run: start-up, database, calls, conversion, files)
#   bare      the same calls, each answer parsed and its rows written into one file per driver
#   trips     the same calls alone
# Then the cost per driver, (time for 2N drivers - time for N) / N, timed in pairs, for N from 100 to 5,000, and once more
# with 20,000 files already in the output folder.
#
#   bench/e2e.sh                 # DRIVERS=1000 SIZES="100 500 1000 2500 5000" EXISTING=20000 RUNS=5
# Goals: console / bare at most 2 at 1,000 drivers; the cost per driver within 20% over the sizes and with the
# existing files.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(cd "${BUILD_DIR:-build}" && pwd)
PROGRAM="$BUILD/app/QuarrowDownloader"
SERVICE="$BUILD/tests/hos_sandbox/hos_sandbox"
CREATE_DB="$BUILD/schema/qd_create_db"
for tool in "$PROGRAM" "$SERVICE" "$CREATE_DB"; do
  [ -x "$tool" ] || { echo "e2e: $tool was not built (scripts/build)" >&2; exit 1; }
done
DRIVERS=${DRIVERS:-1000}
SIZES=${SIZES:-"100 500 1000 2500 5000"}
EXISTING=${EXISTING:-20000}
RUNS=${RUNS:-5}
export QT_QPA_PLATFORM=offscreen

WORK=$(mktemp -d "${TMPDIR:-/tmp}/quarrow-e2e-XXXXXX")
SERVICE_PID=""
cleanup() {
  if [ -n "$SERVICE_PID" ]; then
    kill "$SERVICE_PID" 2>/dev/null || true
    wait "$SERVICE_PID" 2>/dev/null || true
  fi
  [ -n "${KEEP:-}" ] || rm -rf "$WORK"
}
trap cleanup EXIT
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$WORK/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi

g++ -O2 -std=c++20 bench/e2e/BareClient.cpp -o "$WORK/BareClient" -lcurl -lpugixml

# Drivers 100000.. with 50 events each (about 28 KB an answer), as many as the largest run needs.
max=$((2 * DRIVERS))
for n in $SIZES; do [ $((2 * n)) -gt "$max" ] && max=$((2 * n)); done
mkdir -p "$WORK/fixtures/drivers"
cp tests/fixtures/sandbox/accounts.txt tests/fixtures/sandbox/HOSServices.wsdl "$WORK/fixtures/"
awk -v n="$max" -v dir="$WORK/fixtures/drivers" 'BEGIN {
  split("OFF SB D ON", status, " ")
  for (d = 0; d < n; d++) {
    id = 100000 + d; f = dir "/" id ".txt"
    print "<NewDataSet>" > f
    for (e = 0; e < 50; e++) {
      m = (e * 29 + d) % 1440
      printf "<Table><DriverId>%d</DriverId><EventDate>2024-03-%02d</EventDate><EventTime>%02d:%02d:%02d</EventTime>" \
             "<EventStatusCode>%s</EventStatusCode><LocationName>%d mi NE of Springfield, IL</LocationName>" \
             "<EventLatitude>39.7817</EventLatitude><EventLongitude>-89.6501</EventLongitude>" \
             "<TotalVehicleMiles>%d</TotalVehicleMiles><ShippingUnformation>BOL %d</ShippingUnformation>" \
             "<EventUpdateText>Edited &amp; approved by the carrier office</EventUpdateText></Table>\n", \
             id, 1 + e % 28, int(m / 60), m % 60, e % 60, status[1 + e % 4], e, 245310 + e * 17, 88120 + e >> f
    }
    print "</NewDataSet>" >> f
    close(f)
  }
}'

"$SERVICE" --fixtures "$WORK/fixtures" --make-certs "$WORK/certs" > "$WORK/service.out" 2> "$WORK/service.err" &
SERVICE_PID=$!
for _ in $(seq 1 300); do
  [ -s "$WORK/service.out" ] && break
  kill -0 "$SERVICE_PID" 2>/dev/null || { cat "$WORK/service.err" >&2; exit 1; }
  sleep 0.1
done
WSDL_URL=$(head -n 1 "$WORK/service.out")
CA="$WORK/certs/sandbox-ca.pem"

# An installation in $1 whose company ACME has $2 active drivers and $3 files in its output folder. Every run
# gets a folder of its own, kept to the end: files deleted just before would slow the creation of new ones.
install() {
  local dir=$1 n=$2 existing=$3
  mkdir -p "$dir/windows" "$dir/data/acme" "$dir/data/beta"
  local connection
  connection=$("$CREATE_DB" "$dir/data/vantrell.db" --demo)
  printf '[Directories]\r\nData=%s/data/\r\nMorbeckBatches=%s/batches/\r\nMorbeckSkipped=%s/skipped/\r\nMorbeckDiscarded=%s/discarded/\r\nImageArchive=%s/archive/\r\n' \
    "$dir" "$dir" "$dir" "$dir" "$dir" > "$dir/windows/VT5.ini"
  printf '[Sql]\r\nConnection=%s\r\n' "$connection" > "$dir/data/Settings.ini"
  printf 'Acme Freight Lines\r\n' > "$dir/data/acme/Company.VT5"
  printf 'Beta Transport\r\n' > "$dir/data/beta/Company.VT5"
  sqlite3 "$dir/data/vantrell.db" <<SQL
UPDATE vt_driver SET TermDate = '2019-01-01 00:00:00' WHERE CompanyId = 1;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < $n)
INSERT INTO vt_driver (CompanyId, TerminalParadoxId, LName, FName, Initial, FullName, Soundex, IdNumber, HireDate,
                       DriverType, DrivingType, GroupCode, NeedsAudit, TruckEdited, ExcludeFromGpsAudit)
SELECT 1, 2, 'Driver' || i, 'Bench', '', 'Driver' || i || ', Bench', 'D616', CAST(100000 + i AS TEXT),
       '2022-06-01 00:00:00', 'F', 'OTR', 'G1', 0, 0, 0 FROM n;
SQL
  if [ "$existing" -gt 0 ]; then
    mkdir -p "$dir/data/EobLogImport/ACME/Vantrell"
    (cd "$dir/data/EobLogImport/ACME/Vantrell" && seq -f "old%06g_20230101000000.xml" 1 "$existing" | xargs touch)
  fi
  seq 100000 $((100000 + n - 1)) > "$dir/drivers.txt"
}

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

# Seconds of one console download in a fresh installation.
console() {
  local n=$1 existing=${2:-0} dir
  dir=$(mktemp -d "$WORK/install-XXXXXX")
  install "$dir" "$n" "$existing"
  local start end
  start=$(now)
  WINDIR="$dir/windows" QUARROW_WSDL_URL="$WSDL_URL" QUARROW_CA_BUNDLE="$CA" \
    "$PROGRAM" /CompanyCode ACME /username demo@2002 /password demo > "$WORK/console.out" 2> "$WORK/console.err" ||
    { echo "e2e: the console download failed" >&2; cat "$WORK/console.err" >&2; exit 1; }
  end=$(now)
  local written
  written=$(find "$dir/data/EobLogImport/ACME/Vantrell" -name '1*_*.xml' | wc -l)
  [ "$written" -eq "$n" ] || { echo "e2e: $written e-log files for $n drivers" >&2; exit 1; }
  elapsed "$start" "$end"
}

# Seconds of the bare client (process included) in mode $1 for $2 drivers.
bare() {
  local mode=$1 n=$2 dir
  dir=$(mktemp -d "$WORK/install-XXXXXX")
  install "$dir" "$n" 0
  mkdir -p "$dir/bare-out"
  local start end
  start=$(now)
  "$WORK/BareClient" "$mode" "$WSDL_URL" "$CA" "$dir/drivers.txt" "$dir/bare-out" > /dev/null
  end=$(now)
  elapsed "$start" "$end"
}

# The smallest of $RUNS timings of a command.
best() {
  local best="" t
  for _ in $(seq 1 "$RUNS"); do
    t=$("$@")
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# Milliseconds a driver between N ($1) and 2N drivers ($2 files already in the folder): each run times N and
# 2N back to back, so a change in the machine's load falls on both; the median of the runs. A small N makes a
# difference of a fraction of a second, within the noise of starting a process on a shared machine: it gets
# more runs, about as many as make RUNS * 1,000 drivers. Prints "<time for N> <time for 2N> <ms a driver>
# <runs>" of the median run.
cost_per_driver() {
  local n=$1 existing=${2:-0} a d lines="" runs
  runs=$(( (RUNS * 1000 + n - 1) / n ))
  [ "$runs" -lt "$RUNS" ] && runs=$RUNS
  for _ in $(seq 1 "$runs"); do
    a=$(console "$n" "$existing")
    d=$(console $((2 * n)) "$existing")
    lines+="$a $d $(awk -v a="$a" -v d="$d" -v n="$n" 'BEGIN { printf "%.3f", (d - a) / n * 1000 }')"$'\n'
  done
  printf '%s' "$lines" | sort -g -k3 | awk -v runs="$runs" '{ row[NR] = $0 } END { print row[int((NR + 1) / 2)], runs }'
}

echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Stand-in service: $WSDL_URL; best of $RUNS runs"
echo
c=$(best console "$DRIVERS")
b=$(best bare full "$DRIVERS")
t=$(best bare trips "$DRIVERS")
printf '%d drivers: console %ss, bare client (calls, parse, files) %ss, bare round trips %ss\n' "$DRIVERS" "$c" "$b" "$t"
printf 'console / bare client = %s (goal at most 2), console / bare round trips = %s\n' "$(ratio "$c" "$b")" "$(ratio "$c" "$t")"
echo
echo "Cost per driver, (time for 2N - time for N) / N, median of paired runs:"
lo="" hi=""
for n in $SIZES; do
  read -r a d per runs <<< "$(cost_per_driver "$n")"
  printf '  N=%-5d %8ss %8ss  %s ms a driver (%d runs)\n' "$n" "$a" "$d" "$per" "$runs"
  if [ -z "$lo" ] || awk -v a="$per" -v b="$lo" 'BEGIN { exit !(a < b) }'; then lo=$per; fi
  if [ -z "$hi" ] || awk -v a="$per" -v b="$hi" 'BEGIN { exit !(a > b) }'; then hi=$per; fi
done
read -r a d per runs <<< "$(cost_per_driver "$DRIVERS" "$EXISTING")"
printf '  N=%-5d %8ss %8ss  %s ms a driver (%d runs), with %d files already in the folder\n' "$DRIVERS" "$a" "$d" "$per" \
  "$runs" "$EXISTING"
if awk -v a="$per" -v b="$lo" 'BEGIN { exit !(a < b) }'; then lo=$per; fi
if awk -v a="$per" -v b="$hi" 'BEGIN { exit !(a > b) }'; then hi=$per; fi
printf 'largest / smallest cost per driver = %s (goal at most 1.2)\n' "$(ratio "$hi" "$lo")"
