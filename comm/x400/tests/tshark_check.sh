#!/usr/bin/env bash
# Writes the PDUs the communication program sends as one OSI capture and
# checks with tshark that each decodes without a malformed packet or an
# expert warning, and that the fields tshark shows are the ones encoded.
set -euo pipefail
capture_tool=$1
work=$2
mkdir -p "$work"
cap="$work/sent_pdus.pcap"
"$capture_tool" "$cap"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

ts() { tshark -n -r "$cap" "$@" 2>/dev/null; }

# Every frame with a problem: number, protocol column, messages.
problems=$(ts -Y '_ws.malformed || _ws.expert.severity >= 0x600000' -T fields -E separator='|' \
              -e frame.number -e acse.aarq_element -e _ws.expert.message)
while IFS='|' read -r frame aarq message; do
  [ -z "$frame" ] && continue
  # The bind argument travels in the AARQ user information as the 1988
  # recommendations map it; tshark expects the later ROS bind-invoke there
  # and marks it as undecoded (not malformed).
  if [ -n "$aarq" ] && [ "$message" = "Unknown ROS PDU" ]; then
    echo "note: frame $frame (AARQ): tshark does not decode a 1988 bind argument: $message"
    continue
  fi
  fail "frame $frame: $message"
done <<< "$problems"

# The values of a field in frame order, one per line.
values() { ts -Y "$1" -T fields -E occurrence=a -E aggregator=$'\x1f' -e "$1" | tr '\037' '\n' | sed '/^$/d'; }
frames() { ts -Y "$1" -T fields -e frame.number | wc -l; }

expect_values() {  # field, expected values (newline-separated, in order)
  local got
  got=$(values "$1")
  if [ "$got" != "$2" ]; then
    fail "$1: expected [$(echo "$2" | tr '\n' ' ')] got [$(echo "$got" | tr '\n' ' ')]"
  fi
}

expect_contains() {  # field, value
  if ! values "$1" | grep -qxF -- "$2"; then fail "$1 does not show '$2'"; fi
}

expect_values ros.opcode $'3\n3\n20\n21\n22\n23\n24'
expect_values ros.present $'1\n2\n3\n4\n5\n6\n7'
expect_values acse.aSO_context_name '2.6.0.1.4'
expect_values acse.indirect_reference '9'
expect_values acse.abort_source '0'
expect_values p22.subject 'Sample subject'
expect_values p22.basic $'0\n14'
expect_values p22.ia5text.data 'Hello from the sample message.\r\n'
[ "$(frames p22.receipt_fields_element)" = 1 ] || fail "no IPN receipt fields"
expect_contains p1.built_in '22'
expect_contains p1.content_identifier 'CID-1'
for v in Anna Bo; do expect_contains p1.given_name "$v"; done
for v in Berg Ek; do expect_contains p1.surname "$v"; done
for v in Telbrix Kund; do expect_contains p1.organization_name "$v"; done
for v in TBX KUND ADMD ' '; do expect_contains p1.printable "$v"; done
expect_contains p1.iso_3166_alpha2_code SE
expect_contains p1.OrganizationalUnitName Sales
expect_values p7.limit $'50\n50'
expect_values p7.NumberRange.to $'100\n100'
expect_contains p7.type 2.6.4.3.15
expect_contains p1.ia5_string newsecret

# Frames of each kind: one AARQ, one RLRQ, one ABRT.
for element in acse.aarq_element acse.rlrq_element acse.abrt_element; do
  n=$(ts -Y "$element" -T fields -e frame.number | wc -l)
  [ "$n" = 1 ] || fail "$element in $n frames"
done

if [ $failures -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "tshark decodes every sent PDU"
