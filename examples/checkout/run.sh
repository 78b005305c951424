#!/bin/sh
# Runs the checkout till against the scale on a socat pseudo-terminal pair,
# with the stand-in scanner library reading the labels the scale's script
# writes into a FIFO, and checks the receipt it printed.
# Arguments: the morvane program, the folder of the scanner stand-in.
set -e
morvane=$1
scanlib=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../x11run.sh"
work=$(mktemp -d /tmp/mrv-checkout-XXXXXX)
trap 'kill $socat 2>/dev/null || true; rm -rf "$work"' EXIT
socat pty,raw,echo=0,link="$work/till" pty,raw,echo=0,link="$work/scale" &
socat=$!
wait_until 60 test -e "$work/scale" -a -e "$work/till" || { echo "socat made no terminal pair" >&2; exit 1; }
mkfifo "$work/labels"
python3 "$here/scale.py" "$work/scale" "$work/labels" > "$work/scale.out" &
scale=$!
wait_until 60 grep -qs ready "$work/scale.out" || { echo "the scale never became ready" >&2; exit 1; }
MORVANE_PDF_DIR=$work ITCSCAN_FIFO=$work/labels LD_LIBRARY_PATH=$scanlib "$morvane" "$here/checkout.xml" port="$work/till" receipt=0001 > "$work/till.out"
wait $scale
cat "$work/till.out" "$work/scale.out"
grep -q "^OK" "$work/scale.out"
grep -q "Scanner handle 42" "$work/till.out"
grep -q "Item Pencils 2.50" "$work/till.out"
grep -q "Receipt total 19.83" "$work/till.out"
text=$(pdftotext "$work/Receipt 0001.pdf" -)
echo "$text"
for want in "CHECKOUT RECEIPT" "Apples 1kg" "Cheese" "Bread roll" "Pencils" "12.99" "TOTAL" "19.83"; do
  echo "$text" | grep -q "$want" || { echo "missing from the receipt: $want"; exit 1; }
done
pdfinfo "$work/Receipt 0001.pdf" | grep -q "Pages: *1"
