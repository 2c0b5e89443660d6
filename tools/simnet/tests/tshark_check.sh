#!/usr/bin/env bash
# Runs the store sessions of the test program, each writing the TPDUs that
# crossed the line as a capture, then checks with tshark that every capture
# decodes without a malformed packet or an expert warning and that the
# whole session shows the expected TPDU, SPDU and P7 sequences.
set -uo pipefail
# shellcheck source=../../../tests/lib/tshark.sh
. "${TBX_TEST_LIB:-$(dirname "$0")/../../../tests/lib}/tshark.sh"
tshark_require
tests=$1
work=$2
mkdir -p "$work"
cd "$work" || exit 1
rm -rf pcap
export TBX_PCAP_DIR="$PWD/pcap"
"$tests" --gtest_filter='StoreOverLine.*' > sessions.log 2>&1 || { cat sessions.log; echo "FAIL: the sessions did not run"; exit 1; }

count=0
for cap in pcap/*.pcap; do
    [ -s "$cap" ] || { fail "$cap is empty"; continue; }
    count=$((count + 1))
    bad=$(tshark_problems "$cap")
    if [ "$cap" = pcap/hostile_texts.pcap ]; then
        # The hostile subjects and names are longer than their bounds on
        # purpose: those warnings, and only those, are expected there.
        [ -n "$bad" ] || fail "$cap: the hostile texts were not seen as too long"
        bad=$(echo "$bad" | tr ',' '\n' | sed 's/^[0-9]*\t//' | grep -v '^Size constraint: string too long' | grep -v '^$')
    fi
    [ -z "$bad" ] || fail "$cap: $(echo "$bad" | head -3 | tr '\n' ' ' | cut -c1-400)"
done
[ "$count" -ge 10 ] || fail "only $count captures were written"

whole=pcap/whole_session.pcap
cotp=$(tshark_sequence "$whole" cotp.type)
[[ "$cotp" == "0x0e 0x0d 0x0f"* ]] || fail "$whole: cotp.type [$cotp]"
ses=$(tshark_sequence "$whole" ses.type)
[[ "$ses" == "13 14 "*" 9 10" ]] || fail "$whole: ses.type [$ses]"
ops=$(tshark_sequence "$whole" ros.opcode)
[ "$ops" = "3 3 21 21 22 22" ] || fail "$whole: ros.opcode [$ops]"
[ "$(tshark_sequence pcap/session_refused.pcap ses.type)" = "13 12" ] || fail "session refusal is not CN, RF"
[ "$(tshark_sequence pcap/transport_refused.pcap cotp.type)" = "0x0e 0x08" ] || fail "transport refusal is not CR, DR"

tshark_finish "all $count captures decode"
