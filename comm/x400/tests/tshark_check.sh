#!/usr/bin/env bash
# Writes the PDUs the communication program sends as one OSI capture and
# checks with tshark that each decodes without a malformed packet or any
# expert information, and that the fields tshark shows are the ones encoded.
set -euo pipefail
# shellcheck source=../../../tests/lib/tshark.sh
. "${TBX_TEST_LIB:-$(dirname "$0")/../../../tests/lib}/tshark.sh"
tshark_require
capture_tool=$1
work=$2
mkdir -p "$work"
cap="$work/sent_pdus.pcap"
"$capture_tool" "$cap"

# tshark on the one capture.
tsc() { ts "$cap" "$@"; }

# Every frame with a problem: malformed, or any expert information at all
# (the chats of the bare TCP handshake aside).
problems=$(tsc -Y '_ws.malformed || (_ws.expert && !(tcp.flags.syn == 1 && tcp.len == 0))' \
              -T fields -E separator='|' -E occurrence=a -E aggregator='; ' \
              -e frame.number -e frame.protocols -e _ws.expert.message)
while IFS='|' read -r frame protocols message; do
  [ -z "$frame" ] && continue
  fail "frame $frame ($protocols): ${message:-malformed}"
done <<< "$problems"

# The values of a field in frame order, one per line.
values() { tsc -Y "$1" -T fields -E occurrence=a -E aggregator=$'\x1f' -e "$1" | tr '\037' '\n' | sed '/^$/d'; }
frames() { tsc -Y "$1" -T fields -e frame.number | wc -l; }
# The values of a field within the frames that match a filter.
values_in() { tsc -Y "$1" -T fields -E occurrence=a -E aggregator=$'\x1f' -e "$2" | tr '\037' '\n' | sed '/^$/d'; }

expect_values_in() {  # filter, field, expected values (newline-separated, in order)
  local got
  got=$(values_in "$1" "$2")
  if [ "$got" != "$3" ]; then
    fail "$2 in $1: expected [$(echo "$3" | tr '\n' ' ')] got [$(echo "$got" | tr '\n' ' ')]"
  fi
}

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
expect_values acse.direct_reference '2.1.1'

# The connect: the presentation contexts offered, and the bind argument in
# the AARQ's user information with every part of the initiator's O/R name.
cp=acse.aarq_element
expect_values_in $cp pres.presentation_context_identifier $'1\n3\n5\n7\n9\n1'
expect_values_in $cp pres.abstract_syntax_name $'2.2.1.0.1\n2.6.0.2.1\n2.6.0.2.5\n2.6.0.2.6\n2.6.0.2.9'
[ "$(frames "$cp && p7.MSBindArgument_element")" = 1 ] || fail "the AARQ carries no decoded bind argument"
expect_values_in $cp p1.iso_3166_alpha2_code SE
expect_values_in $cp p1.printable $' \nTBX'
expect_values_in $cp p1.organization_name Telbrix
expect_values_in $cp p1.surname Berg
expect_values_in $cp p1.given_name Anna
expect_values_in $cp p1.ia5_string secret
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
  n=$(tsc -Y "$element" -T fields -e frame.number | wc -l)
  [ "$n" = 1 ] || fail "$element in $n frames"
done

tshark_finish "tshark decodes every sent PDU"
