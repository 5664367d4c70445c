#!/bin/sh
# taskdb_demo_test.sh DEMO: records tasks with the demo, checks the file with
# the sqlite3 tool, leaves unfinished states and former tables behind and
# checks that reopening repairs them.
set -eu
demo="$1"
dir=$(mktemp -d /tmp/taskdb_demo_test-XXXXXX)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
fail() { echo "FAIL: $*"; exit 1; }
expect() {  # expect WANT SQL
    got=$(sqlite3 t/request.db "$2")
    [ "$got" = "$1" ] || fail "$2: wanted '$1', got '$got'"
}

"$demo" --db ./t/request.db --record 1000 >/dev/null 2>demo.err || { cat demo.err; fail "record"; }
expect 1000 "select count(*) from request_task"
expect "API27_8.3-release|request_task" "select version,task_table from request_version"
expect wal "pragma journal_mode"
expect 44 "select count(*) from pragma_table_info('request_task')"
"$demo" --db ./t/request.db --record 1 --first 1000 2>/dev/null >/dev/null && fail "second record of id 1000"

sqlite3 t/request.db "update request_task set state = 0 where task_id = 1;
  update request_task set state = 32 where task_id = 2;
  update request_task set state = 33 where task_id = 3;
  update request_task set state = 96 where task_id = 4;
  create table request_task_info (x integer);
  insert into request_version (version, task_table) values ('API27_8.3-release', 'request_task');"
before=$(sqlite3 t/request.db "select group_concat(task_id || ':' || state || ':' || title) from request_task where task_id > 4")
"$demo" --db ./t/request.db --dump > dump.txt 2>demo.err || { cat demo.err; fail "dump"; }
[ "$(grep -c '^task ' dump.txt)" = 1000 ] || fail "dump lists $(grep -c '^task ' dump.txt) tasks"
"$demo" --db ./t/request.db --show 7 20010001 > show.txt 2>demo.err || { cat demo.err; fail "show"; }
grep -q '^task 7 uid 20010001 ' show.txt || fail "show: $(cat show.txt)"
expect "65|65|65|65" "select group_concat(state, '|') from request_task where task_id <= 4"
expect 0 "select count(*) from sqlite_master where name = 'request_task_info'"
expect 1 "select count(*) from request_version"
expect "$before" "select group_concat(task_id || ':' || state || ':' || title) from request_task where task_id > 4"
echo "ok"
