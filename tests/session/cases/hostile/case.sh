# The store returns subjects and originator names with line ends, control
# characters and very long values: every response line is one line of a
# known kind, and every header-file line one keyword line.
me=$SESSION_ADDRESS
printf 'Text.\r\n' > text.txt
printf '%s\r\n' \
  'LOCAL_ID = "fientlig"' \
  "PRIMARY = \"$me\"" \
  'SUBJECT = "Vanligt"' \
  'BODYPART = IA5TEXT text.txt' \
  "P7_RECIPIENT = \"$me\" ND" > brev.msg
printf '%s\r\n' 'SUBMIT : brev.msg' 'SUBMIT : brev.msg' 'LIST : NEW in' 'FETCH : LISTED in' > dorn.cmd

store_start --fault hostile-texts
session_dorn dorn.cmd dorn.rsp anna
store_stop
check "the session exits with 0 (got $SESSION_RC)" test "$SESSION_RC" -eq 0
golden dorn.rsp dorn.rsp.golden
kinds='^(Logon|Submitting|Submitted|Listed|Fetching|Fetched|Delivered|Nondeliver) : '
check "every response line is of a known kind" test -z "$(grep -avE "$kinds" dorn.rsp)"
# Lines that hold a control character other than their CR LF end.
bad_lines() { perl -ne '/\A[^\x00-\x1f\x7f]*\r\n\z/ or print' "$1"; }
check "every response line ends with CR LF and holds no other control character" \
  test -z "$(bad_lines dorn.rsp)"
bad_header=""
for f in in/*.hdr; do
  if LC_ALL=C grep -aqvE '^[A-Z0-9_]+ = ' "$f" || [ -n "$(bad_lines "$f")" ]; then
    bad_header="$bad_header $f"
  fi
done
check "every header-file line is one keyword line [$bad_header]" test -z "$bad_header"
# What dorn sends is well formed; the store's texts break their bounds on purpose.
p7_operations "$SESSION_PCAP" "bind submit submit list list fetch fetch unbind" "tcp.dstport == 102"
