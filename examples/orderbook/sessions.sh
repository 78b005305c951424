# The two sessions both order-book runs drive, whatever database is behind
# them. The sourcing script runs from a folder holding orderbook.xml and sets:
#   query SQL    prints the rows of SQL, columns joined by '|'
#   customer     the expression that reads a customer's name back
#   src          the example's folder (beside which x11run.sh lies)
# The second session changes a row behind the book's back: the first commit
# reports the conflict, the second overwrites.

. "$src/../x11run.sh"

first_session() {
  printf 'add Anna 3\nadd Jonas 5\nadd Nina 1\nlist\ncommit\nlist\ndelete 3\ncommit\nsort qty desc\nlist\n' |
    "$morvane" _file=orderbook.xml > first.out
  cat first.out
  cat > first.expected <<'OUT'
1: #null Anna x3
2: #null Jonas x5
3: #null Nina x1
-- 3 orders (changed)
(committed)
1: #1 Anna x3
2: #2 Jonas x5
3: #3 Nina x1
-- 3 orders 
(committed)
1: #2 Jonas x5
2: #1 Anna x3
-- 2 orders 
OUT
  tr -d '\r' < first.out | diff first.expected -
  test "$(query "SELECT id, $customer, qty FROM orders ORDER BY id;")" = "1|Anna|3
2|Jonas|5"
}

# Waits until the file holds the line (a fixed string), at most 120 s.
await_line() {
  wait_until 120 holds_line "$1" "$2" && return 0
  echo "no line '$2' in $1 after 120 s" >&2
  return 1
}
holds_line() { tr -d '\r' < "$1" 2>/dev/null | grep -qxF -- "$2"; }

second_session() {
  : > second.out
  {
    # The book has opened and read its rows once it lists the change.
    printf 'set 1 4\nlist\n'
    await_line second.out "-- 2 orders (changed)"
    query "UPDATE orders SET qty = 9 WHERE id = 1;" >&2
    printf 'commit\ncommit\nrefresh\nlist\n'
  } | "$morvane" _file=orderbook.xml > second.out
  cat second.out
  grep -q "error: Morvane Runtime Error : DT_ERR_DB_ASYNC_UPDATE" second.out
  grep -q "Column 'orders.qty' originally had the value of '3' but was then changed to '9'." second.out
  grep -q "(committed)" second.out
  # The listing after the refresh shows what the database holds.
  test "$(tr -d '\r' < second.out | grep '^1: ' | tail -1)" = "1: #1 Anna x4"
  test "$(query 'SELECT qty FROM orders WHERE id = 1;')" = "4"
}
