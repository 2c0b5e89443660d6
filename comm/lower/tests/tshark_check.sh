#!/usr/bin/env bash
# Runs the stacked-layer sessions of the test program, then checks with
# tshark that every capture they write decodes without a malformed packet or
# an expert warning, and that the TPDU, SPDU and presentation PDU sequences
# are the ones the sessions exchange.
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
"$tests" --gtest_filter='Stack.*' > stack_tests.log 2>&1 || { cat stack_tests.log; echo "FAIL: the sessions did not run"; exit 1; }

# The presentation PDU of every frame that carries one.
pres_sequence() {
    ts "$1" -Y pres -T fields -E separator='|' -e pres.cptype -e pres.cpapdu -e pres.aru_ppdu -e pres.arp_ppdu_element |
        while IFS='|' read -r cp cpa aru arp; do
            if [ -n "$cp" ]; then echo -n "CP "
            elif [ -n "$cpa" ]; then echo -n "CPA "
            elif [ -n "$aru" ]; then echo -n "ARU "
            elif [ -n "$arp" ]; then echo -n "ARP "
            else echo -n "TD "; fi
        done | sed 's/ $//'
}

check() {  # capture, SPDU types, presentation PDUs
    local cap="pcap/$1.pcap"
    [ -s "$cap" ] || { fail "$cap was not written"; return; }
    local bad
    bad=$(tshark_problems "$cap")
    [ -z "$bad" ] || fail "$cap: $(echo "$bad" | head -3 | tr '\n' ' ')"
    local cotp
    cotp=$(tshark_sequence "$cap" cotp.type)
    [[ "$cotp" == "0x0e 0x0d 0x0f"* ]] || fail "$cap: cotp.type [$cotp]"
    [ -z "$(echo "$cotp" | tr ' ' '\n' | sed '1,2d' | grep -v '^0x0f$')" ] || fail "$cap: TPDUs after the CC other than DT: [$cotp]"
    local ses pres
    ses=$(tshark_sequence "$cap" ses.type)
    [ "$ses" = "$2" ] || fail "$cap: ses.type [$ses], expected [$2]"
    pres=$(pres_sequence "$cap")
    [ "$pres" = "$3" ] || fail "$cap: presentation PDUs [$pres], expected [$3]"
}

check connect_data_release "13 14 1,1 1,1 9 10" "CP CPA TD TD TD TD"
check reuse_transport "13 14 9 10 13 14" "CP CPA TD TD CP CPA"
check release_collision "13 14 9 9 10 10" "CP CPA TD TD TD TD"
check user_abort "13 14 25 26" "CP CPA ARU"

tshark_finish "all captures decode as expected"
