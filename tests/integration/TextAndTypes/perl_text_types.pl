# Long text, zoned time stamps and the type list the way Perl DBI with DBD::ODBC uses them: one
# "<key>=<value>" line per case.
#   insert                       100,000 characters into a text column (over 32 KB: DBD::ODBC
#                                sends them in pieces): "<stored length>|<t when the server's own
#                                text equals it>"
#   timestamptz                  two time stamps with a zone, read as every column is (SQL_C_CHAR)
#   ddl/<DATA_TYPE>/<TYPE_NAME>  CREATE TABLE of one column per type_info_all row, its
#                                CREATE_PARAMS filled in: "<0 or -1>|<SQLSTATE or none>|<column>"
use strict;
use warnings;

use DBI;

# UTF-8 bytes: DBD::ODBC as Debian builds it sends strings as they are, as SQL_C_CHAR.
my $unit = "abcdefghijklmnopqrstuvwx\xc3\xa9";
my $dbh = DBI->connect("dbi:ODBC:$ARGV[0]", undef, undef, {RaiseError => 1, PrintError => 0, AutoCommit => 1})
  or die "connect: $DBI::errstr";

$dbh->do("CREATE TEMP TABLE kadro_long (id integer, v text)");
eval {
    $dbh->do("INSERT INTO kadro_long (id, v) VALUES (?, ?)", undef, 1, $unit x 4000);
    my ($length, $same) =
      $dbh->selectrow_array("SELECT length(v), v = repeat(?, 4000) FROM kadro_long WHERE id = 1", undef, $unit);
    print "insert=" . (defined $length ? "$length|" . ($same ? "t" : "f") : "none") . "\n";
    1;
} or print "insert=error:" . ($dbh->state // '') . "|$@\n";

$dbh->do("SET TIME ZONE 'Asia/Kolkata'");
my @stamps =
  $dbh->selectrow_array("SELECT timestamptz '2011-02-16 14:49:18+00', timestamptz '2011-02-16 14:49:18.5+00'");
print "timestamptz=$stamps[0]|$stamps[1]\n";

my $info = $dbh->type_info_all;
my %at = %{$info->[0]};
my @numbers = ("10", "2", "1");
for my $index (1 .. $#$info) {
    my $row = $info->[$index];
    my ($name, $type, $params) = ($row->[$at{TYPE_NAME}], $row->[$at{DATA_TYPE}], $row->[$at{CREATE_PARAMS}]);
    my $column = $name;
    if (defined $params && length $params) {
        my $count = () = split(/,/, $params, -1);
        $column .= "(" . join(", ", @numbers[0 .. $count - 1]) . ")";
    }
    my $outcome = eval { $dbh->do("CREATE TEMP TABLE kadro_ddl_$index (c $column)"); "0|none" }
      // ("-1|" . ($dbh->state // ''));
    print "ddl/$type/$name=$outcome|$column\n";
}
$dbh->disconnect;
print "closed\n";
