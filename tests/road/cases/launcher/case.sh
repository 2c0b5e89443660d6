# dornrun when the communication program cannot be started: it says so,
# and nothing is left waiting to be resumed, so that the next session is not
# refused as interrupted.
. "$ROAD_LIB"
check "the store is made" road_store
road_session -driver "$SESSION_WORK/none/dorn.exe" list
check "dornrun fails with 2 (got $ROAD_RC)" test "$ROAD_RC" -eq 2
check "it names the program it could not start" grep -q "^dornrun: cannot start the communication program " dornrun.out
check "no pending.flg is left" test ! -e "$(road_store_dir)/pending.flg"

store_start
road_session list
store_stop
check "the next session runs (got $ROAD_RC)" test "$ROAD_RC" -eq 0
[ "$ROAD_RC" -eq 0 ] || cat dornrun.out
check "its results are filed" test ! -e "$(road_store_dir)/pending.flg"
