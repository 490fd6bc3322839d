# Long text, zoned time stamps and the type list the way Perl DBI with DBD::ODBC uses them: one
# "<key>=<value>" line per case. Arguments: the connection string, then the part to run.
# Part "text":
#   insert                       100,000 characters into a text column (over 32 KB: DBD::ODBC
#                                sends them in pieces): "<stored length>|<t when the server's own
#                                text equals it>"
#   timestamptz                  two time stamps with a zone, read as every column is (SQL_C_CHAR)
#   ddl/<DATA_TYPE>/<TYPE_NAME>  CREATE TABLE of one column per type_info_all row, its
#                                CREATE_PARAMS filled in: "<0 or -1>|<SQLSTATE or none>|<column>"
# Part "types":
#   types/<SQL type>             what DBI's type_info (which filters type_info_all) answers for a
#                                character type, and
#   gettypeinfo/<SQL type>       what SQLGetTypeInfo of the type answers (DBD::ODBC's type_info_all
#                                of the type):
#                                "<TYPE_NAME>:<DATA_TYPE>:<SQL_DATA_TYPE>,..." in order
#   typetable                    a column of the type type_info([SQL_VARCHAR, SQL_CHAR,
#                                SQL_WVARCHAR, SQL_WCHAR]) picks, 'foo' stored and read:
#                                "<column>|<none or SQLSTATE>|<value read>"
#   sized/<column>/<length>      a string of that many characters inserted (DBD::ODBC binds one
#                                under 32 KB whole, with the size SQLDescribeParam reports):
#                                "<none or SQLSTATE>|<stored length>"
# Part "rebind":
#   rebind/<plain or forced>     a prepared SELECT * run, a column added to its table, run again
#                                (odbc_force_rebind off or on): "<columns before>|<columns after>|
#                                <the row's values after, joined by ,>"
use strict;
use warnings;

use DBI qw(:sql_types);

# UTF-8 bytes: DBD::ODBC as Debian builds it sends strings as they are, as SQL_C_CHAR.
my $unit = "abcdefghijklmnopqrstuvwx\xc3\xa9";
my $dbh = DBI->connect("dbi:ODBC:$ARGV[0]", undef, undef, {RaiseError => 1, PrintError => 0, AutoCommit => 1})
  or die "connect: $DBI::errstr";
my $part = $ARGV[1] // "text";

sub text_part {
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
}

# "<TYPE_NAME>:<DATA_TYPE>:<SQL_DATA_TYPE>" of each row, in order.
sub type_rows { join(",", map { "$_->{TYPE_NAME}:$_->{DATA_TYPE}:$_->{SQL_DATA_TYPE}" } @_) }

sub types_part {
    my @character = (
        [SQL_CHAR, "SQL_CHAR"],
        [SQL_VARCHAR, "SQL_VARCHAR"],
        [SQL_LONGVARCHAR, "SQL_LONGVARCHAR"],
        [SQL_WCHAR, "SQL_WCHAR"],
        [SQL_WVARCHAR, "SQL_WVARCHAR"],
        [SQL_WLONGVARCHAR, "SQL_WLONGVARCHAR"]);
    for my $type (@character) {
        my ($code, $name) = @$type;
        print "types/$name=" . type_rows($dbh->type_info($code)) . "\n";
        # DBD::ODBC's type_info_all passes a type to SQLGetTypeInfo; DBI's dispatch takes none, so
        # it is called on the inner handle, as the dispatch would.
        my $info = DBD::ODBC::db::type_info_all(tied(%$dbh), $code);
        my %at = %{shift @$info};
        my @rows = map { my $row = $_; +{map { ($_ => $row->[$at{$_}]) } keys %at} } @$info;
        print "gettypeinfo/$name=" . type_rows(@rows) . "\n";
    }

    my $picked = $dbh->type_info([SQL_VARCHAR, SQL_CHAR, SQL_WVARCHAR, SQL_WCHAR]);
    my $column = $picked->{TYPE_NAME} . ($picked->{CREATE_PARAMS} ? "(10)" : "");
    $dbh->do("CREATE TEMP TABLE kadro_typed (c $column)");
    my $stored = eval { $dbh->do("INSERT INTO kadro_typed (c) VALUES (?)", undef, "foo"); "none" } // ($dbh->state // '');
    my ($read) = $dbh->selectrow_array("SELECT CAST(c AS text) FROM kadro_typed");
    print "typetable=$column|$stored|" . ($read // "none") . "\n";

    $dbh->do("CREATE TEMP TABLE kadro_sized (id integer, t text, s super, v varchar, l varchar(10))");
    my $id = 0;
    for my $case (["t", 32000], ["t", 32760], ["t", 32761], ["t", 32767], ["t", 32768], ["t", 40000], ["s", 32761],
                  ["s", 40000], ["v", 32767], ["v", 40000], ["l", 10], ["l", 11]) {
        my ($name, $length) = @$case;
        ++$id;
        my $outcome = eval {
            $dbh->do("INSERT INTO kadro_sized (id, $name) VALUES (?, ?)", undef, $id, "x" x $length);
            "none";
        } // ($dbh->state // '');
        my ($kept) = $dbh->selectrow_array("SELECT length($name) FROM kadro_sized WHERE id = ?", undef, $id);
        print "sized/$name/$length=$outcome|" . ($kept // "none") . "\n";
    }
}

# DBD::ODBC keeps the columns it described at the first execution unless odbc_force_rebind is on
# (the README's advice beside its Perl example).
sub rebind_part {
    for my $mode ("plain", "forced") {
        my $table = "kadro_rebind_$mode";
        $dbh->do("CREATE TEMP TABLE $table (a integer)");
        $dbh->do("INSERT INTO $table VALUES (1)");
        my $sth = $dbh->prepare("SELECT * FROM $table");
        $sth->{odbc_force_rebind} = 1 if $mode eq "forced";
        $sth->execute;
        my $before = $sth->{NUM_OF_FIELDS};
        $sth->fetchall_arrayref;
        $dbh->do("ALTER TABLE $table ADD COLUMN b integer DEFAULT 2");
        $sth->execute;
        my $after = $sth->{NUM_OF_FIELDS};
        my $row = $sth->fetchrow_arrayref;
        $sth->finish;
        print "rebind/$mode=$before|$after|" . join(",", map { $_ // "null" } @$row) . "\n";
    }
}

if ($part eq "text") {
    text_part();
} elsif ($part eq "types") {
    types_part();
} elsif ($part eq "rebind") {
    rebind_part();
} else {
    die "no part $part";
}
$dbh->disconnect;
print "closed\n";
