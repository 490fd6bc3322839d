// Connection options: keyword arrays, connection strings, URIs, defaults,
// service and password files, and the host list check.

#include "PQTestPeer.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sys/stat.h>

namespace
{
    // Owns the option array and error text of one parse. The destructor frees both, so a test can
    // leave early through a failed ASSERT without leaking. Use a fresh one for each parse:
    // overwriting opts loses the earlier array, and a copied struct would free the same memory
    // twice.
    struct ParsedOptions
    {
        PQconninfoOption* opts = nullptr;
        PQExpBufferData err;
        ParsedOptions() { initPQExpBuffer(&err); }
        ~ParsedOptions()
        {
            PQconninfoFree(opts);
            termPQExpBuffer(&err);
        }
        // An unset option has a null value, and a std::string must not be built from a null
        // pointer. Mapping it to "(null)" lets tests compare set and unset options in the same
        // way.
        std::string Get(const char* in_key)
        {
            const char* v = conninfo_getval(opts, in_key);
            return v ? v : "(null)";
        }
    };

    /// A connection record filled from keyword/value pairs and checked.
    struct Checked
    {
        // Parses with defaults on and dbname expansion off, then moves the result into the
        // connection record and checks it. A parse error goes straight into the record's
        // errorMessage and skips the check. So a false ok can come from either step, and tests
        // compare the message to tell which rule fired.
        explicit Checked(std::vector<std::pair<const char*, const char*>> in_kv)
        {
            std::vector<const char*> k, v;
            for (auto& p : in_kv)
            {
                k.push_back(p.first);
                v.push_back(p.second);
            }
            // The parser gets no length, so a null keyword has to end the list. The value array
            // gets one too, which keeps both the same length.
            k.push_back(nullptr);
            v.push_back(nullptr);
            PQconninfoOption* opts = conninfo_array_parse(k.data(), v.data(), &conn->errorMessage, true, 0);
            if (opts)
            {
                fillPGconn(conn.Get(), opts);
                // The options are freed before the check runs, so connectOptions2 has only the
                // record itself to work from.
                PQconninfoFree(opts);
                ok = connectOptions2(conn.Get());
            }
        }
        PQTest::Conn conn;
        // Turns true only when the parse succeeded and connectOptions2 accepted the record.
        bool ok = false;
    };
}

TEST(ConnectOptions, DbnameExpansionInArrays)
{
    const char* keys[] = {"dbname", "port", nullptr};
    const char* vals[] = {"host=a port=1", "9", nullptr};
    ParsedOptions o;
    // The last two arguments switch defaults and dbname expansion. With expansion on, the dbname
    // text is parsed as a connection string and gives host a and port 1. The port entry that
    // follows then replaces 1 with 9.
    o.opts = conninfo_array_parse(keys, vals, &o.err, false, 1);
    ASSERT_NE(o.opts, nullptr) << o.err.data;
    EXPECT_EQ(o.Get("host"), "a");
    EXPECT_EQ(o.Get("port"), "9"); // a later keyword overrides

    // Only the first dbname is expanded. The second is stored as a plain name, so host stays a,
    // and "host=b port=2" becomes the database name as it stands.
    const char* keys2[] = {"dbname", "dbname", nullptr};
    const char* vals2[] = {"host=a", "host=b port=2", nullptr};
    ParsedOptions o2;
    o2.opts = conninfo_array_parse(keys2, vals2, &o2.err, false, 1);
    ASSERT_NE(o2.opts, nullptr);
    EXPECT_EQ(o2.Get("host"), "a");
    EXPECT_EQ(o2.Get("dbname"), "host=b port=2");

    // without expansion (the only form the connect entry points use) it is a name
    ParsedOptions o3;
    o3.opts = conninfo_array_parse(keys, vals, &o3.err, false, 0);
    EXPECT_EQ(o3.Get("dbname"), "host=a port=1");
    EXPECT_EQ(o3.Get("host"), "(null)");
}

TEST(ConnectOptions, EmptyValuesAreSkippedAndDefaultsApply)
{
    // Each of these variables could supply a value ahead of the built-in defaults compared below,
    // so a developer's own environment must not reach this test.
    PQTest::ScopedEnv port("PGPORT", nullptr);
    PQTest::ScopedEnv sslmode("PGSSLMODE", nullptr);
    PQTest::ScopedEnv requiressl("PGREQUIRESSL", nullptr);
    PQTest::ScopedEnv service("PGSERVICE", nullptr);
    // An empty value is dropped before its keyword is looked up. That is why the unknown "bogus"
    // passes here, while "nonsense" with the value "x" is refused further down.
    const char* keys[] = {"port", "bogus", nullptr};
    const char* vals[] = {"", "", nullptr};
    ParsedOptions o;
    o.opts = conninfo_array_parse(keys, vals, &o.err, true, 0);
    ASSERT_NE(o.opts, nullptr) << o.err.data;
    EXPECT_EQ(o.Get("port"), "5432");
    EXPECT_EQ(o.Get("min_tls"), "2");
    EXPECT_EQ(o.Get("sslmode"), "verify-full");
    EXPECT_EQ(o.Get("target_session_attrs"), "any");
    // The default user depends on the machine and account running the test, so only its presence
    // is checked.
    EXPECT_NE(o.Get("user"), "(null)");

    const char* bad[] = {"nonsense", nullptr};
    const char* badv[] = {"x", nullptr};
    ParsedOptions o2;
    EXPECT_EQ(conninfo_array_parse(bad, badv, &o2.err, true, 0), nullptr);
    EXPECT_STREQ(o2.err.data, "invalid connection option \"nonsense\"\n");
}

TEST(ConnectOptions, KeyValueStrings)
{
    // A row with a null error must parse and yield value under key. A row with an error must fail
    // with exactly that text, and its key and value stay unused.
    struct Case
    {
        const char* text;
        const char* key;
        const char* value;
        const char* error;
    };
    const Case cases[] = {
        {"requiressl=1", "sslmode", "require", nullptr},
        {"requiressl=0", "sslmode", "prefer", nullptr},
        {"host = 'a b\\'c'  port=5", "host", "a b'c", nullptr},
        {"application_name=x\\ y", "application_name", "x y", nullptr},
        {"host", nullptr, nullptr, "missing \"=\" after \"host\" in connection info string\n"},
        {"host='abc", nullptr, nullptr, "unterminated quoted string in connection info string\n"},
        {"nope=1", nullptr, nullptr, "invalid connection option \"nope\"\n"},
    };
    for (const Case& c : cases)
    {
        ParsedOptions o;
        o.opts = parse_connection_string(c.text, &o.err, false);
        if (c.error)
        {
            EXPECT_EQ(o.opts, nullptr) << c.text;
            EXPECT_STREQ(o.err.data, c.error) << c.text;
        }
        else
        {
            ASSERT_NE(o.opts, nullptr) << c.text << ": " << o.err.data;
            EXPECT_EQ(o.Get(c.key), c.value) << c.text;
        }
    }
    // Recognition looks at the shape alone: an "=" or a URI prefix is enough. "a=b" counts even
    // though "a" is not a known keyword.
    EXPECT_TRUE(recognized_connection_string("a=b"));
    EXPECT_TRUE(recognized_connection_string("postgres://h"));
    EXPECT_FALSE(recognized_connection_string("mydb"));
    // The length includes "://", so "postgresql" gives 10 + 3 = 13 and "postgres" gives 8 + 3 =
    // 11. Zero means there is no URI prefix.
    EXPECT_EQ(uri_prefix_length("postgresql://x"), 13);
    EXPECT_EQ(uri_prefix_length("postgres://x"), 11);
    EXPECT_EQ(uri_prefix_length("pg://x"), 0);
}

TEST(ConnectOptions, Uris)
{
    ParsedOptions o;
    // Hosts and ports are gathered into two comma lists matched by position, so ::1 goes with 6000
    // and h2 with 6001. The brackets only keep the colons of the IPv6 address apart from the port
    // and are not stored. The parameter ssl=true becomes sslmode require.
    o.opts = parse_connection_string("postgres://u:p@[::1]:6000,h2:6001/db?ssl=true", &o.err, false);
    ASSERT_NE(o.opts, nullptr) << o.err.data;
    EXPECT_EQ(o.Get("user"), "u");
    EXPECT_EQ(o.Get("password"), "p");
    EXPECT_EQ(o.Get("host"), "::1,h2");
    EXPECT_EQ(o.Get("port"), "6000,6001");
    EXPECT_EQ(o.Get("dbname"), "db");
    EXPECT_EQ(o.Get("sslmode"), "require");

    ParsedOptions dec;
    // Percent decoding applies to the path and to parameter values alike: %20 becomes a space and
    // %2F a slash.
    dec.opts = parse_connection_string("postgresql://h/d%20b?application_name=a%2Fb", &dec.err, false);
    ASSERT_NE(dec.opts, nullptr) << dec.err.data;
    EXPECT_EQ(dec.Get("dbname"), "d b");
    EXPECT_EQ(dec.Get("application_name"), "a/b");

    struct Case
    {
        const char* uri;
        const char* error;
    };
    const Case cases[] = {
        {"postgres://h/d%zz", "invalid percent-encoded token: \"d%zz\"\n"},
        {"postgres://h/d%00", "forbidden value %00 in percent-encoded value: \"d%00\"\n"},
        {"postgres://[::1", "end of string reached when looking for matching \"]\" in IPv6 host address in URI: "
                            "\"postgres://[::1\"\n"},
        {"postgres://[]", "IPv6 host address may not be empty in URI: \"postgres://[]\"\n"},
        {"postgres://[::1]x", "unexpected character \"x\" at position 17 in URI (expected \":\" or \"/\"): "
                              "\"postgres://[::1]x\"\n"},
        {"postgres://h?a=b=c", "extra key/value separator \"=\" in URI query parameter: \"a\"\n"},
        {"postgres://h?abc", "missing key/value separator \"=\" in URI query parameter: \"abc\"\n"},
        {"postgres://h?bogus=1", "invalid URI query parameter: \"bogus\"\n"},
    };
    for (const Case& c : cases)
    {
        ParsedOptions f;
        f.opts = parse_connection_string(c.uri, &f.err, false);
        EXPECT_EQ(f.opts, nullptr) << c.uri;
        EXPECT_STREQ(f.err.data, c.error) << c.uri;
    }
}

TEST(ConnectOptions, HostListCheck)
{
    {
        // The port list must hold either one entry or as many as there are hosts; three ports for
        // two hosts fit neither.
        Checked c({{"host", "a,b"}, {"port", "1,2,3"}, {"sslmode", "disable"}, {"user", "u"}});
        EXPECT_FALSE(c.ok);
        EXPECT_STREQ(c.conn->errorMessage.data, "could not match 3 port numbers to 2 hosts\n");
        EXPECT_EQ(c.conn->status, CONNECTION_BAD);
    }
    {
        // A single port is shared by every host, so the second host also gets 7.
        Checked c({{"host", "a,b"}, {"port", "7"}, {"user", "u"}});
        ASSERT_TRUE(c.ok) << c.conn->errorMessage.data;
        ASSERT_EQ(c.conn->nconnhost, 2);
        EXPECT_STREQ(c.conn->connhost[1].port, "7");
        EXPECT_EQ(c.conn->connhost[0].type, CHT_HOST_NAME);
        EXPECT_STREQ(c.conn->dbName, "u"); // dbname defaults to the user
        EXPECT_STREQ(c.conn->sslmode, "verify-full");
    }
    {
        // An address without any host name is enough to make one entry in the host list.
        Checked c({{"hostaddr", "10.0.0.1"}, {"user", "u"}});
        ASSERT_TRUE(c.ok);
        ASSERT_EQ(c.conn->nconnhost, 1);
        EXPECT_EQ(c.conn->connhost[0].type, CHT_HOST_ADDRESS);
    }
    {
        // The leading slash makes the host a socket directory instead of a name to look up.
        Checked c({{"host", "/var/run"}, {"user", "u"}});
        ASSERT_TRUE(c.ok);
        EXPECT_EQ(c.conn->connhost[0].type, CHT_UNIX_SOCKET);
    }
    {
        // Unlike a single port, a single hostaddr is not shared: names and addresses must pair one
        // to one.
        Checked c({{"host", "a,b"}, {"hostaddr", "1.2.3.4"}, {"user", "u"}});
        EXPECT_FALSE(c.ok);
        EXPECT_STREQ(c.conn->errorMessage.data, "could not match 2 host names to 1 hostaddr values\n");
    }
    {
        Checked c({{"target_session_attrs", "read-only"}, {"user", "u"}});
        EXPECT_FALSE(c.ok);
        EXPECT_STREQ(c.conn->errorMessage.data, "invalid target_session_attrs value: \"read-only\"\n");
    }
}

TEST(ConnectOptions, ConnectTimeoutMustBeAnInteger)
{
    struct Case
    {
        const char* value;
        bool ok;
        int seconds; ///< what the connect waits per address
    };
    // The whole text must be an integer, so "10x" and "1.5" are refused, not cut short. Of the
    // accepted values, 1 is raised to 2, while zero, negative and empty values give 0, which in
    // libpq means no time limit.
    const Case cases[] = {{"abc", false, 0}, {"10x", false, 0}, {"1.5", false, 0}, {"7", true, 7},
                          {"1", true, 2},    {"0", true, 0},    {"-3", true, 0},   {"", true, 0}};
    for (const Case& tc : cases)
    {
        SCOPED_TRACE(tc.value);
        Checked c({{"connect_timeout", tc.value}, {"user", "u"}});
        EXPECT_EQ(c.ok, tc.ok);
        if (tc.ok)
        {
            EXPECT_EQ(pqConnectTimeoutSeconds(c.conn.Get()), tc.seconds);
        }
        else
        {
            EXPECT_EQ(c.conn->status, CONNECTION_BAD);
            EXPECT_EQ(std::string(c.conn->errorMessage.data),
                      std::string("invalid connect_timeout value: \"") + tc.value + "\"\n");
        }
    }
}

TEST(ConnectOptions, PasswordFileRules)
{
    KadroTest::TempDir dir;
    std::string path = dir.Path() + "/pgpass";
    // Fields are host, port, database, user and password. In the file the password reads
    // pa\:ss\\word, which unescapes to pa:ss\word. The next unescaped colon ends it, so
    // ":trailing" and the carriage return are not part of it. The temporary stream closes at the
    // end of the statement, so the text is on disk before the lookup.
    std::ofstream(path) << "# comment\n"
                           "otherhost:*:*:*:nope\n"
                           "localhost:5432:db:u:pa\\:ss\\\\word:trailing\r\n";
    // The mode must be set before the lookup, because a file open to group or others is refused,
    // as the end of this test shows.
    chmod(path.c_str(), 0600);
    // Empty host and port are looked up as localhost and 5432, which is why the third line
    // matches. The result belongs to the caller and must be freed.
    char* pw = passwordFromFile("", "", "db", "u", path.c_str());
    ASSERT_NE(pw, nullptr);
    EXPECT_STREQ(pw, "pa:ss\\word");
    free(pw);
    EXPECT_EQ(passwordFromFile("localhost", "5432", "db", "other", path.c_str()), nullptr);
    EXPECT_EQ(passwordFromFile("localhost", "5432", "", "u", path.c_str()), nullptr);

    // The same entry would match these arguments under mode 0600, so the null result comes from
    // the permissions alone.
    chmod(path.c_str(), 0644);
    testing::internal::CaptureStderr();
    EXPECT_EQ(passwordFromFile("localhost", "5432", "db", "u", path.c_str()), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "WARNING: password file has group or world access; permissions should be u=rw (0600) or less\n");
}

// What a connect takes where nothing is given: the service's options before the environment's.
TEST(ConnectOptions, DefaultsTakeTheServiceBeforeTheEnvironment)
{
    KadroTest::TempDir dir;
    std::string path = dir.Path() + "/services";
    // Each option below covers one case: sslrootcert is in both the service and the environment,
    // port only in the service, sslkey only in the environment, and sslmode in neither, which
    // leaves the built-in value.
    std::ofstream(path) << "[svc]\nsslrootcert=/from/service/ca.crt\nport=7777\n";
    PQTest::ScopedEnv serviceFile("PGSERVICEFILE", path.c_str());
    PQTest::ScopedEnv service("PGSERVICE", "svc");
    PQTest::ScopedEnv root("PGSSLROOTCERT", "/from/env/ca.crt");
    PQTest::ScopedEnv key("PGSSLKEY", "/from/env/client.key");
    PQTest::ScopedEnv sslmode("PGSSLMODE", nullptr);
    PQconninfoOption* defaults = PQconndefaults();
    ASSERT_NE(nullptr, defaults);
    std::map<std::string, std::string> values;
    // An entry with a null keyword ends the array. Options without a value are left out of the
    // map, since a null pointer cannot become a std::string. The map holds copies, so the array
    // can be freed before the values are compared.
    for (PQconninfoOption* option = defaults; option->keyword != nullptr; ++option)
    {
        if (option->val != nullptr)
            values[option->keyword] = option->val;
    }
    PQconninfoFree(defaults);
    EXPECT_EQ("/from/service/ca.crt", values["sslrootcert"]);
    EXPECT_EQ("7777", values["port"]);
    EXPECT_EQ("/from/env/client.key", values["sslkey"]);
    EXPECT_EQ("verify-full", values["sslmode"]);
    // A service that is not there leaves the environment's.
    PQTest::ScopedEnv missing("PGSERVICE", "missing");
    // PQconndefaults still returns a list when PGSERVICE names an unknown service. Parsing an
    // explicit unknown service fails instead, as the ServiceFiles test shows.
    defaults = PQconndefaults();
    ASSERT_NE(nullptr, defaults);
    for (PQconninfoOption* option = defaults; option->keyword != nullptr; ++option)
    {
        if (std::string("sslrootcert") == option->keyword)
            EXPECT_STREQ("/from/env/ca.crt", option->val);
    }
    PQconninfoFree(defaults);
}

TEST(ConnectOptions, ServiceFiles)
{
    KadroTest::TempDir dir;
    std::string path = dir.Path() + "/services";
    // Only the lines between [svc] and the next header may count: "wrong" comes from the section
    // before and "x" from the one after. The indented comment and the blank line check that both
    // are skipped.
    std::ofstream(path) << "[other]\nhost=wrong\n\n[svc]\n  # note\nhost=svc-host\nport=7777\n[later]\nhost=x\n";
    PQTest::ScopedEnv serviceFile("PGSERVICEFILE", path.c_str());
    {
        const char* keys[] = {"service", "port", nullptr};
        const char* vals[] = {"svc", "1", nullptr};
        ParsedOptions o;
        o.opts = conninfo_array_parse(keys, vals, &o.err, true, 0);
        ASSERT_NE(o.opts, nullptr) << o.err.data;
        EXPECT_EQ(o.Get("host"), "svc-host");
        EXPECT_EQ(o.Get("port"), "1"); // explicit options win
    }
    {
        const char* keys[] = {"service", nullptr};
        const char* vals[] = {"missing", nullptr};
        ParsedOptions o;
        EXPECT_EQ(conninfo_array_parse(keys, vals, &o.err, true, 0), nullptr);
        EXPECT_STREQ(o.err.data, "definition of service \"missing\" not found\n");
    }
    // Opening the stream again truncates the file, so each block sees only its own text. The
    // spaces around "=" that a connection string allows are a syntax error here. Line numbers
    // count from 1 and include the header.
    std::ofstream(path) << "[svc]\nhost = x\n";
    {
        const char* keys[] = {"service", nullptr};
        const char* vals[] = {"svc", nullptr};
        ParsedOptions o;
        EXPECT_EQ(conninfo_array_parse(keys, vals, &o.err, true, 0), nullptr);
        EXPECT_STREQ(o.err.data, "syntax error in service file, line 2\n");
    }
    // A service may not refer to another one, so the parse stops with an error instead of
    // following the name.
    std::ofstream(path) << "[svc]\nservice=other\n";
    {
        const char* keys[] = {"service", nullptr};
        const char* vals[] = {"svc", nullptr};
        ParsedOptions o;
        EXPECT_EQ(conninfo_array_parse(keys, vals, &o.err, true, 0), nullptr);
        EXPECT_STREQ(o.err.data, "nested service specifications not supported in service file, line 2\n");
    }
}

TEST(ConnectOptions, CommaLists)
{
    // The count is the number of commas plus one, so the empty element between the last two commas
    // counts as well: 3 + 1 = 4.
    EXPECT_EQ(count_comma_separated_elems("a,b,,c"), 4);
    char text[] = "ab,c";
    char* cursor = text;
    bool more = false;
    // Each call returns a new string that the caller frees, and moves the cursor on for the next
    // call. The flag tells whether a comma followed the element: true after "ab", false after "c",
    // which ends the list.
    char* first = parse_comma_separated_list(&cursor, &more);
    EXPECT_STREQ(first, "ab");
    EXPECT_TRUE(more);
    char* second = parse_comma_separated_list(&cursor, &more);
    EXPECT_STREQ(second, "c");
    EXPECT_FALSE(more);
    free(first);
    free(second);
}

TEST(ConnectOptions, AddressText)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    // Only one run of zero groups is shortened to "::". In 2001:db8:0:0:1:0:0:1 both runs are two
    // groups long, and the first one wins. Addresses with an embedded IPv4 part keep its dotted
    // form.
    const Case cases[] = {{"::1", "::1"},
                          {"2001:db8::1", "2001:db8::1"},
                          {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
                          {"::ffff:10.1.2.3", "::ffff:10.1.2.3"},
                          {"::10.1.2.3", "::10.1.2.3"},
                          {"fe80::", "fe80::"},
                          {"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"}};
    for (const Case& c : cases)
    {
        unsigned char bytes[16];
        ASSERT_EQ(inet_pton(AF_INET6, c.in, bytes), 1);
        char out[64];
        // The bit count of 128 covers the whole address, so no "/128" suffix appears in the text.
        ASSERT_NE(pg_inet_net_ntop(AF_INET6, bytes, 128, out, sizeof(out)), nullptr) << c.in;
        EXPECT_STREQ(out, c.out) << c.in;
    }
    unsigned char v4[4] = {127, 0, 0, 1};
    char out[16];
    EXPECT_STREQ(pg_inet_net_ntop(AF_INET, v4, 32, out, sizeof(out)), "127.0.0.1");
    EXPECT_EQ(pg_inet_net_ntop(AF_INET, v4, 32, out, 5), nullptr);
}
