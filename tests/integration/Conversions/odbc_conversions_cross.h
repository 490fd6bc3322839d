/*
 * The crossparams scenario of odbc_conversions: every C type bound into every SQL type (38 each, two
 * 10-character columns among them), a few boundary values per C family, each value alone in a heap
 * block of its size and echoed by the server as text (intervals in ISO 8601 form); then a NULL of
 * each SQL type and its first literal sent at execution. It prints the xparam, xnull, xpushed and
 * scribbled facts odbc_conversions.c lists, and xfetch=<C type>|<SQL type>|<value>|<SQLRETURN> when
 * an echo could not be read. Included once, by odbc_conversions.c after its helpers (dbc, failed,
 * print_diags, first_state, C_TYPES), which it uses.
 */
#ifndef KADRO_TESTS_ODBC_CONVERSIONS_CROSS_H
#define KADRO_TESTS_ODBC_CONVERSIONS_CROSS_H

/* The SQL types a parameter is bound as, with the column size and decimal digits it is bound with
 * and the server type the echo casts it to. */
struct XSqlType
{
    /* Printed as the second field of xparam and the first of xnull and xpushed. It is what tells
       VARCHAR(10) from VARCHAR, since both rows carry the same type code. */
    const char* name;
    SQLSMALLINT type;
    /* Passed to SQLBindParameter as the column size. For the single-field intervals without
       seconds it is the nine leading digits alone; YEAR_TO_MONTH adds a separator and two month
       digits, 9 + 1 + 2 = 12. */
    SQLULEN size;
    SQLSMALLINT digits;
    /* Pasted into the echo query, and also compared as a string: "interval" makes the caller raise
       the leading precision, "text" and "bytea" allow data to be sent in pieces. Changing the
       spelling of a cast changes those branches too. */
    const char* cast;
};

/* Row order is the order of the output, and each row costs one prepare. TINYINT is cast to
   smallint because PostgreSQL has no one-byte integer, so the server's cast by itself would let
   128 through. A row with a new type code also needs a case in x_char_texts and x_binary_values,
   or it falls into their defaults. */
static const struct XSqlType X_SQL_TYPES[] = {
    {"CHAR", SQL_CHAR, 40, 0, "text"},
    {"VARCHAR", SQL_VARCHAR, 40, 0, "text"},
    {"LONGVARCHAR", SQL_LONGVARCHAR, 40, 0, "text"},
    {"WCHAR", SQL_WCHAR, 40, 0, "text"},
    {"WVARCHAR", SQL_WVARCHAR, 40, 0, "text"},
    {"WLONGVARCHAR", SQL_WLONGVARCHAR, 40, 0, "text"},
    /* columns too short for some values */
    {"VARCHAR(10)", SQL_VARCHAR, 10, 0, "text"},
    {"WVARCHAR(10)", SQL_WVARCHAR, 10, 0, "text"},
    {"BIT", SQL_BIT, 1, 0, "boolean"},
    {"TINYINT", SQL_TINYINT, 3, 0, "smallint"},
    {"SMALLINT", SQL_SMALLINT, 5, 0, "smallint"},
    {"INTEGER", SQL_INTEGER, 10, 0, "integer"},
    {"BIGINT", SQL_BIGINT, 19, 0, "bigint"},
    {"REAL", SQL_REAL, 7, 0, "real"},
    {"FLOAT", SQL_FLOAT, 15, 0, "double precision"},
    {"DOUBLE", SQL_DOUBLE, 15, 0, "double precision"},
    {"NUMERIC", SQL_NUMERIC, 38, 2, "numeric"},
    {"DECIMAL", SQL_DECIMAL, 20, 0, "numeric"},
    {"BINARY", SQL_BINARY, 40, 0, "bytea"},
    {"VARBINARY", SQL_VARBINARY, 40, 0, "bytea"},
    {"LONGVARBINARY", SQL_LONGVARBINARY, 40, 0, "bytea"},
    {"TYPE_DATE", SQL_TYPE_DATE, 10, 0, "date"},
    {"TYPE_TIME", SQL_TYPE_TIME, 8, 0, "time"},
    {"TYPE_TIMESTAMP", SQL_TYPE_TIMESTAMP, 26, 6, "timestamp"},
    {"INTERVAL_YEAR", SQL_INTERVAL_YEAR, 9, 0, "interval"},
    {"INTERVAL_MONTH", SQL_INTERVAL_MONTH, 9, 0, "interval"},
    {"INTERVAL_YEAR_TO_MONTH", SQL_INTERVAL_YEAR_TO_MONTH, 12, 0, "interval"},
    {"INTERVAL_DAY", SQL_INTERVAL_DAY, 9, 0, "interval"},
    {"INTERVAL_HOUR", SQL_INTERVAL_HOUR, 9, 0, "interval"},
    {"INTERVAL_MINUTE", SQL_INTERVAL_MINUTE, 9, 0, "interval"},
    {"INTERVAL_SECOND", SQL_INTERVAL_SECOND, 16, 6, "interval"},
    {"INTERVAL_DAY_TO_HOUR", SQL_INTERVAL_DAY_TO_HOUR, 12, 0, "interval"},
    {"INTERVAL_DAY_TO_MINUTE", SQL_INTERVAL_DAY_TO_MINUTE, 15, 0, "interval"},
    {"INTERVAL_DAY_TO_SECOND", SQL_INTERVAL_DAY_TO_SECOND, 26, 6, "interval"},
    {"INTERVAL_HOUR_TO_MINUTE", SQL_INTERVAL_HOUR_TO_MINUTE, 12, 0, "interval"},
    {"INTERVAL_HOUR_TO_SECOND", SQL_INTERVAL_HOUR_TO_SECOND, 22, 6, "interval"},
    {"INTERVAL_MINUTE_TO_SECOND", SQL_INTERVAL_MINUTE_TO_SECOND, 19, 6, "interval"},
    {"GUID", SQL_GUID, 36, 0, "uuid"},
};

/* One value to bind: its bytes, and the form the test reads it in (no '|'). */
struct XValue
{
    /* The longest values are the over-long texts: 161 bytes in UTF-8, or 81 UTF-16 units. Neither
       x_bytes nor x_hex_text checks the room, and the hex form needs two characters a byte plus a
       terminator in text. */
    unsigned char bytes[400];
    /* In bytes, for wide text as well. It becomes both the buffer length and the indicator of the
       bound parameter, and no terminator is counted. */
    SQLLEN length;
    char text[400];
};

/* Room for one C type's values against one SQL type. The longest lists now hold four, such as
   INTEGER or the three character texts plus the over-long one; the fill loops do not check this
   limit, so raise it before a list outgrows it. */
#define X_MAX_VALUES 8

/* Sets the bytes and length but leaves text alone, so the caller has to supply the printed form.
   The length is explicit because values may hold zero bytes or be empty. */
static void x_bytes(struct XValue* v, const void* data, size_t length)
{
    memcpy(v->bytes, data, length);
    v->length = (SQLLEN)length;
}

/* The terminator is left out of the bytes, so the driver has to go by the indicator to find the
   end of the string. */
static void x_text(struct XValue* v, const char* text)
{
    x_bytes(v, text, strlen(text));
    snprintf(v->text, sizeof v->text, "%s", text);
}

/* UTF-8 to UTF-16 code units. */
static size_t x_utf16(const char* in, SQLWCHAR* out)
{
    /* Counts units, not characters, and no terminator is written. The input must be well-formed
       UTF-8; the output then never has more units than the input has bytes, which is how to size
       the buffer. */
    size_t n = 0;
    const unsigned char* s = (const unsigned char*)in;
    while (*s)
    {
        uint32_t c = *s;
        /* The lead byte tells how many continuation bytes follow: 0xC3 gives 1, 0xF0 gives 3. */
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        int k;
        /* Strips the length marker from the lead byte. For c3 a9 the mask is 0x1F, leaving 3, and
           the loop below makes (3 << 6) | 0x29 = 0xE9. ASCII must skip the mask, which would turn
           'h' (0x68) into 0x28. */
        if (extra)
            c &= 0x3F >> extra;
        for (k = 1; k <= extra; ++k)
            c = (c << 6) | (s[k] & 0x3F);
        s += 1 + extra;
        /* Code points above 0xFFFF need a surrogate pair. For 0x1F600 the offset is 0xF600: its
           upper bits, 0x3D, give 0xD83D and its lower ten, 0x200, give 0xDE00. */
        if (c >= 0x10000)
        {
            out[n++] = (SQLWCHAR)(0xD800 + ((c - 0x10000) >> 10));
            out[n++] = (SQLWCHAR)(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        else
            out[n++] = (SQLWCHAR)c;
    }
    return n;
}

/* Gives binary values a printable form without '|', two lower-case digits a byte, so it has to run
   after bytes and length are set. */
static void x_hex_text(struct XValue* v)
{
    SQLLEN i;
    for (i = 0; i < v->length; ++i)
        sprintf(v->text + 2 * i, "%02x", v->bytes[i]);
    /* With no bytes the loop writes nothing, and this alone makes the text an empty string. */
    v->text[2 * v->length] = 0;
}

/* Writes the low width bytes, lowest first: 0x8000 in width 2 becomes 00 80. A negative number
   cast to uint64_t keeps its two's complement form, so -128 in width 1 is 80. The width must not
   exceed 8, as a shift by 64 bits is undefined. The result equals the C integer in memory on a
   little-endian host. */
static void x_put_le(unsigned char* out, uint64_t value, int width)
{
    int i;
    for (i = 0; i < width; ++i)
        out[i] = (unsigned char)(value >> (8 * i));
}

/* Consecutive fields of one width, as a struct lays them out. */
static void x_put_fields(unsigned char* out, int width, const uint64_t* values, int count)
{
    /* There is no padding between fields, so {2024, 2, 29} in width 2 gives e8 07 02 00 1d 00. The
       caller's buffer must hold width * count bytes. */
    int i;
    for (i = 0; i < count; ++i)
        x_put_le(out + i * width, values[i], width);
}

/* The texts a character source is bound with, chosen by the target: boundary values that fit
 * and one that does not, or text that is no value of the type. */
static int x_char_texts(const struct XSqlType* sql, const char** out)
{
    /* 40 characters of four bytes each fill four bytes a character of the column size 40, and one
     * more goes past it (the server typed the parameter, so the column size limits neither) */
    static const char* const TEXT[] = {
        "it's \\ h\xc3\xa9 \xf0\x9f\x98\x80", "",
        "\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80"
        "\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80"
        "\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80"
        "\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80"
        "\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80"
        "\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80"
        "\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80"
        "\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80",
        NULL, NULL};
    /* The NULL at the end of each list stops the copying loop. The first entry has a second use:
       x_null_and_pushed sends it as data at execution, so reordering a list changes the xpushed
       facts. */
    static const char* const BIT[] = {"0", "1", "2", NULL};
    /* 128 is past a signed byte but within the smallint that the server casts to. */
    static const char* const TINYINT[] = {"-128", "127", "128", NULL};
    static const char* const SMALLINT[] = {"-32768", "32767", "32768", NULL};
    static const char* const INTEGER[] = {"-2147483648", "2147483647", "2147483648", "12x", NULL};
    static const char* const BIGINT[] = {"-9223372036854775808", "9223372036854775807", "9223372036854775808", NULL};
    static const char* const REAL[] = {"-3.4028235e+38", "1.5", "1e39", NULL};
    static const char* const DOUBLE[] = {"-1.7976931348623157e+308", "0.30000000000000004", "1e309", NULL};
    /* The first value uses up the bound precision of 38 with its two decimals; "1e2" tries
       exponent notation and "x" is no number at all. */
    static const char* const NUMERIC[] = {"-999999999999999999999999999999999999.99", "0.5", "1e2", "x", NULL};
    static const char* const DECIMAL[] = {"99999999999999999999", "-1", "100000000000000000000", NULL};
    static const char* const BINARY[] = {"00FF1080", "", "0G", NULL};
    /* 2023 is not a leap year, so the last entry has the shape of a date without being one. */
    static const char* const DATE[] = {"0001-01-01", "9999-12-31", "2023-02-29", NULL};
    /* PostgreSQL takes 24:00:00 as a time, so the value meant not to fit lies one second beyond
       it. */
    static const char* const TIME[] = {"00:00:00", "23:59:59", "24:00:01", NULL};
    static const char* const TIMESTAMP[] = {"0001-01-01 00:00:00", "9999-12-31 23:59:59.999999", "2024-13-01 00:00:00",
                                            NULL};
    /* Shared by the five single-field intervals without seconds, not just the year. Nine digits
       fill the leading precision that the callers set in the descriptor. */
    static const char* const YEAR[] = {"999999999", "-1", "x", NULL};
    /* "-0-1" is minus one month: the sign belongs to the whole interval and cannot be carried by a
       year of zero. In "1-12" the month is past 11, the highest a trailing month may be. */
    static const char* const YEAR_TO_MONTH[] = {"999999999-11", "-0-1", "1-12", NULL};
    static const char* const SECOND[] = {"999999999.999999", "-0.5", NULL};
    /* "1 24" has an hour past 23, the highest a trailing hour may be. */
    static const char* const DAY_TO_HOUR[] = {"999999999 23", "-1 00", "1 24", NULL};
    static const char* const DAY_TO_MINUTE[] = {"999999999 23:59", "-1 00:01", NULL};
    static const char* const DAY_TO_SECOND[] = {"99999 23:59:59.999999", "-3 04:05:06.5", NULL};
    static const char* const HOUR_TO_MINUTE[] = {"999999999:59", "-1:00", NULL};
    static const char* const HOUR_TO_SECOND[] = {"999999:59:59.999999", "-1:00:00.5", NULL};
    static const char* const MINUTE_TO_SECOND[] = {"999999:59.999999", "-1:00.5", NULL};
    static const char* const GUID[] = {"12345678-9abc-def0-1234-56789abcdef0", "12345678-9abc-def0-1234-56789abcdef",
                                       NULL};
    /* Static because its address is handed out through the result array and used after the return.
       Every call that fills it writes the same text, so an earlier caller's pointer still reads
       the same value. It needs 160 bytes of text, the added "x" and the terminator, 162 in all. */
    static char overLong[170];
    const char* const* list = TEXT;
    int n = 0;
    switch (sql->type)
    {
    case SQL_BIT:
        list = BIT;
        break;
    case SQL_TINYINT:
        list = TINYINT;
        break;
    case SQL_SMALLINT:
        list = SMALLINT;
        break;
    case SQL_INTEGER:
        list = INTEGER;
        break;
    case SQL_BIGINT:
        list = BIGINT;
        break;
    case SQL_REAL:
        list = REAL;
        break;
    /* ODBC's FLOAT is double precision like DOUBLE, so both share the same limits. */
    case SQL_FLOAT:
    case SQL_DOUBLE:
        list = DOUBLE;
        break;
    case SQL_NUMERIC:
        list = NUMERIC;
        break;
    case SQL_DECIMAL:
        list = DECIMAL;
        break;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        list = BINARY;
        break;
    case SQL_TYPE_DATE:
        list = DATE;
        break;
    case SQL_TYPE_TIME:
        list = TIME;
        break;
    case SQL_TYPE_TIMESTAMP:
        list = TIMESTAMP;
        break;
    case SQL_INTERVAL_YEAR:
    case SQL_INTERVAL_MONTH:
    case SQL_INTERVAL_DAY:
    case SQL_INTERVAL_HOUR:
    case SQL_INTERVAL_MINUTE:
        list = YEAR;
        break;
    case SQL_INTERVAL_SECOND:
        list = SECOND;
        break;
    case SQL_INTERVAL_YEAR_TO_MONTH:
        list = YEAR_TO_MONTH;
        break;
    case SQL_INTERVAL_DAY_TO_HOUR:
        list = DAY_TO_HOUR;
        break;
    case SQL_INTERVAL_DAY_TO_MINUTE:
        list = DAY_TO_MINUTE;
        break;
    case SQL_INTERVAL_DAY_TO_SECOND:
        list = DAY_TO_SECOND;
        break;
    case SQL_INTERVAL_HOUR_TO_MINUTE:
        list = HOUR_TO_MINUTE;
        break;
    case SQL_INTERVAL_HOUR_TO_SECOND:
        list = HOUR_TO_SECOND;
        break;
    case SQL_INTERVAL_MINUTE_TO_SECOND:
        list = MINUTE_TO_SECOND;
        break;
    case SQL_GUID:
        list = GUID;
        break;
    /* The character types keep TEXT. The two 10-character rows land here as well, because the
       switch sees only the type code and not the column size; they get the same texts against the
       shorter column. */
    default:
        break;
    }
    /* Pointers are copied, not characters, and the closing NULL is not; the count returned is the
       only mark of the end. */
    while (list[n])
    {
        out[n] = list[n];
        ++n;
    }
    /* Appends the over-long text, 41 characters, which is built from TEXT[2] so that it stays
       exactly one character longer than the 40-character entry. */
    if (TEXT == list)
    {
        snprintf(overLong, sizeof overLong, "%sx", TEXT[2]);
        out[n++] = overLong;
    }
    return n;
}

/* The byte images a binary source is bound with: for a fixed-size target the image of a value of
 * exactly its size, and one byte too many; otherwise plain bytes. */
static int x_binary_values(const struct XSqlType* sql, struct XValue* out)
{
    unsigned char image[32];
    size_t size = 0;
    /* The zeros matter later: fields that are not written read as zero, interval signs default to
       positive, and the oversized copy at the end takes a defined byte. The largest image is 24
       bytes, so 25 are read from the 32. */
    memset(image, 0, sizeof image);
    switch (sql->type)
    {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
        x_bytes(&out[0], "abc", 3);
        /* A zero byte comes first, so the length is given by hand; strlen would make this value
           empty. */
        x_bytes(&out[1], "\x00\xff", 2);
        x_bytes(&out[2], "", 0);
        return 3;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        x_bytes(&out[0], "\x00\xff\x10\x80", 4);
        x_bytes(&out[1], "", 0);
        return 2;
    case SQL_BIT:
        image[0] = 1;
        size = 1;
        break;
    case SQL_TINYINT:
        /* The bit pattern of -128, the lowest signed byte. SMALLINT and BIGINT below also use
           their lowest value, INTEGER its highest. */
        image[0] = 0x80;
        size = 1;
        break;
    case SQL_SMALLINT:
        x_put_le(image, 0x8000, 2);
        size = 2;
        break;
    case SQL_INTEGER:
        x_put_le(image, 0x7fffffff, 4);
        size = 4;
        break;
    case SQL_BIGINT:
        x_put_le(image, 0x8000000000000000ull, 8);
        size = 8;
        break;
    case SQL_REAL:
    {
        float f = -0.5f;
        /* Copied in the host's own float format, without going through x_put_le; the two agree in
           byte order on a little-endian machine. */
        memcpy(image, &f, 4);
        size = 4;
        break;
    }
    case SQL_FLOAT:
    case SQL_DOUBLE:
    {
        double d = 1e308;
        memcpy(image, &d, 8);
        size = 8;
        break;
    }
    case SQL_TYPE_DATE:
        x_put_fields(image, 2, (const uint64_t[]){2024, 2, 29}, 3);
        size = 6;
        break;
    case SQL_TYPE_TIME:
        x_put_fields(image, 2, (const uint64_t[]){23, 59, 58}, 3);
        size = 10;
        break;
    case SQL_TYPE_TIMESTAMP:
        /* Six 16-bit fields fill bytes 0 to 11 and the 32-bit fraction follows at offset 12,
           giving 16. The fraction counts nanoseconds, so 999999000 is .999999 seconds. */
        x_put_fields(image, 2, (const uint64_t[]){9999, 12, 31, 23, 59, 59}, 6);
        x_put_le(image + 12, 999999000, 4);
        size = 16;
        break;
    case SQL_GUID:
        /* The first three fields of a GUID are integers and are stored low byte first; the last
           eight bytes stand in the order they are written. */
        memcpy(image, "\x78\x56\x34\x12\xbc\x9a\xf0\xde\x12\x34\x56\x78\x9a\xbc\xde\xf0", 16);
        size = 16;
        break;
    case SQL_INTERVAL_YEAR:
    case SQL_INTERVAL_MONTH:
    case SQL_INTERVAL_DAY:
    case SQL_INTERVAL_HOUR:
    case SQL_INTERVAL_MINUTE:
        /* the value, then the negative flag */
        x_put_le(image, 7, 4);
        /* The value takes bytes 0 to 3, so the flag starts at offset 4 and the image reads as -7.
           The multi-field intervals below leave their flag zero and are positive. */
        image[4] = 1;
        size = 8;
        break;
    case SQL_INTERVAL_SECOND:
    case SQL_INTERVAL_YEAR_TO_MONTH:
    case SQL_INTERVAL_DAY_TO_HOUR:
    case SQL_INTERVAL_HOUR_TO_MINUTE:
        /* These images hold just the fields of the type, four bytes each, and then four for the
           sign: two fields give 2 * 4 + 4 = 12, and DAY TO SECOND with five gives 24. They are not
           copies of SQL_INTERVAL_STRUCT. For types with seconds the fraction counts as a field. */
        x_put_fields(image, 4, (const uint64_t[]){7, 11}, 2);
        size = 12;
        break;
    case SQL_INTERVAL_DAY_TO_MINUTE:
        x_put_fields(image, 4, (const uint64_t[]){7, 11, 12}, 3);
        size = 16;
        break;
    case SQL_INTERVAL_MINUTE_TO_SECOND:
        x_put_fields(image, 4, (const uint64_t[]){7, 11, 500000}, 3);
        size = 16;
        break;
    case SQL_INTERVAL_HOUR_TO_SECOND:
        x_put_fields(image, 4, (const uint64_t[]){7, 11, 12, 500000}, 4);
        size = 20;
        break;
    case SQL_INTERVAL_DAY_TO_SECOND:
        x_put_fields(image, 4, (const uint64_t[]){7, 11, 12, 13, 500000}, 5);
        size = 24;
        break;
    default:
        /* NUMERIC, DECIMAL: only the wrong size */
        x_bytes(&out[0], image, 7);
        return 1;
    }
    /* The same image is used twice, once at its size and once with a trailing zero byte, so the
       two results differ by length alone. The printed text is left for x_values to add. */
    x_bytes(&out[0], image, size);
    x_bytes(&out[1], image, size + 1);
    return 2;
}

/* Fills only the fields that the interval type has, and prints the whole structure. For DAY TO
   SECOND with lead 3 and the values x_values passes first, the text is "0,3 4:5:6.500000"; for
   HOUR the same call gives "0,0 3:0:0.000000". The C type must be one of the interval codes 101 to
   113, because it indexes FIELDS unchecked. */
static void x_interval(struct XValue* v, SQLSMALLINT cType, int negative, unsigned lead, unsigned hour, unsigned minute,
                       unsigned second, unsigned fraction, unsigned month)
{
    /* Per interval code (SQL_C_INTERVAL_x is 100 + SQL_IS_x): its first and last field among
     * year, month, day, hour, minute, second. The first takes the leading value. */
    static const unsigned char FIELDS[14][2] = {{0, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5},
                                                {0, 1}, {2, 3}, {2, 4}, {2, 5}, {3, 4}, {3, 5}, {4, 5}};
    SQL_INTERVAL_STRUCT iv;
    /* Pointers indexed by the field numbers of FIELDS. The year-month and day-second parts share
       storage in a union, which works because no row of FIELDS crosses from fields 0-1 into 2-5. */
    SQLUINTEGER* const field[6] = {&iv.intval.year_month.year,   &iv.intval.year_month.month,
                                   &iv.intval.day_second.day,    &iv.intval.day_second.hour,
                                   &iv.intval.day_second.minute, &iv.intval.day_second.second};
    /* Year and day are zero here because they can only lead an interval, and a leading field takes
       lead instead. */
    const unsigned trailing[6] = {0, month, 0, hour, minute, second};
    const int code = cType - 100;
    int f;
    /* Clears padding and the unused part of the union too, since the whole structure is copied,
       bound and later compared byte by byte. */
    memset(&iv, 0, sizeof iv);
    iv.interval_sign = negative ? SQL_TRUE : SQL_FALSE;
    iv.interval_type = (SQLINTERVAL)code;
    for (f = FIELDS[code][0]; f <= FIELDS[code][1]; ++f)
        *field[f] = (f == FIELDS[code][0]) ? lead : trailing[f];
    /* Only types that end in seconds have a fraction. It counts millionths, matching the six
       digits it is printed with: 500000 is half a second. */
    if (5 == FIELDS[code][1])
        iv.intval.day_second.fraction = fraction;
    x_bytes(v, &iv, sizeof iv);
    /* sign,year-month or sign,day hour:minute:second.fraction */
    if (iv.interval_type == SQL_IS_YEAR || iv.interval_type == SQL_IS_MONTH || iv.interval_type == SQL_IS_YEAR_TO_MONTH)
        sprintf(v->text, "%d,%lu-%lu", negative, (unsigned long)iv.intval.year_month.year,
                (unsigned long)iv.intval.year_month.month);
    else
        sprintf(v->text, "%d,%lu %lu:%lu:%lu.%06lu", negative, (unsigned long)iv.intval.day_second.day,
                (unsigned long)iv.intval.day_second.hour, (unsigned long)iv.intval.day_second.minute,
                (unsigned long)iv.intval.day_second.second, (unsigned long)iv.intval.day_second.fraction);
}

/* in_count structures of in_size bytes from in_values, each read in the form of in_type. */
static int x_formatted(struct XValue* out, const void* in_values, size_t in_size, int in_count, SQLSMALLINT in_type)
{
    int i;
    for (i = 0; i < in_count; ++i)
    {
        /* The text is then formatted from the copied bytes, so what is printed is what gets bound. */
        x_bytes(&out[i], (const unsigned char*)in_values + (size_t)i * in_size, in_size);
        format_value(in_type, out[i].bytes, 0, out[i].text);
    }
    return in_count;
}

/* The values of a C type bound into a SQL type (the character and binary sources' depend on the
 * target). */
static int x_values(SQLSMALLINT cType, const struct XSqlType* sql, struct XValue* out)
{
    int n = 0, i;
    /* Empties every text and length first, because x_bytes leaves text untouched and the array in
       the caller is uninitialized. */
    memset(out, 0, sizeof(struct XValue) * X_MAX_VALUES);
    switch (cType)
    {
    case SQL_C_CHAR:
    case SQL_C_WCHAR:
    {
        const char* texts[X_MAX_VALUES];
        n = x_char_texts(sql, texts);
        for (i = 0; i < n; ++i)
        {
            if (SQL_C_CHAR == cType)
                x_text(&out[i], texts[i]);
            else
            {
                /* 81 units is the most any text needs: 40 surrogate pairs and the extra "x". */
                SQLWCHAR wide[200];
                size_t units = x_utf16(texts[i], wide);
                /* The length goes in as bytes, not units. The printed text stays UTF-8, so narrow
                   and wide sources show the same value in the output. */
                x_bytes(&out[i], wide, units * sizeof(SQLWCHAR));
                snprintf(out[i].text, sizeof out[i].text, "%s", texts[i]);
            }
        }
        return n;
    }
    case SQL_C_BINARY:
        n = x_binary_values(sql, out);
        for (i = 0; i < n; ++i)
            x_hex_text(&out[i]);
        return n;
    case SQL_C_BIT:
        x_bytes(&out[0], "\x00", 1);
        x_bytes(&out[1], "\x01", 1);
        strcpy(out[0].text, "0");
        strcpy(out[1].text, "1");
        return 2;
    case SQL_C_STINYINT:
    case SQL_C_TINYINT:
    case SQL_C_SSHORT:
    case SQL_C_SHORT:
    case SQL_C_SLONG:
    case SQL_C_LONG:
    case SQL_C_SBIGINT:
    {
        int width = (SQL_C_STINYINT == cType || SQL_C_TINYINT == cType) ? 1
                    : (SQL_C_SSHORT == cType || SQL_C_SHORT == cType)   ? 2
                    : (SQL_C_SBIGINT == cType)                          ? 8
                                                                        : 4;
        /* For width 1 this is (1 << 7) - 1 = 127. The minimum is then formed as -max - 1, which
           stays in range even at width 8, where negating the minimum itself would overflow. */
        int64_t max = (int64_t)((1ull << (8 * width - 1)) - 1);
        int64_t values[3];
        values[0] = -max - 1;
        values[1] = max;
        values[2] = 1;
        for (i = 0; i < 3; ++i)
        {
            x_put_le(out[i].bytes, (uint64_t)values[i], width);
            out[i].length = width;
            sprintf(out[i].text, "%lld", (long long)values[i]);
        }
        return 3;
    }
    case SQL_C_UTINYINT:
    case SQL_C_USHORT:
    case SQL_C_ULONG:
    case SQL_C_UBIGINT:
    {
        int width = (SQL_C_UTINYINT == cType) ? 1 : (SQL_C_USHORT == cType) ? 2 : (SQL_C_ULONG == cType) ? 4 : 8;
        uint64_t values[3];
        values[0] = 0;
        /* Width 8 is handled apart because shifting a 64-bit number by 64 is undefined; width 2
           gives 65535. */
        values[1] = (8 == width) ? UINT64_MAX : ((1ull << (8 * width)) - 1);
        values[2] = 1;
        for (i = 0; i < 3; ++i)
        {
            x_put_le(out[i].bytes, values[i], width);
            out[i].length = width;
            sprintf(out[i].text, "%llu", (unsigned long long)values[i]);
        }
        return 3;
    }
    case SQL_C_NUMERIC:
    {
        /* The application descriptor's scale stays 0: the values are whole numbers. */
        static const char* const texts[] = {"-9223372036854775808", "99999999999999999999999999999999999999", "1"};
        for (i = 0; i < 3; ++i)
        {
            SQL_NUMERIC_STRUCT num;
            const char* t = texts[i];
            /* 38 nines need more than 64 bits but stay below 2^128, about 3.4e38. The type is an
               extension of GCC and Clang. */
            unsigned __int128 v = 0;
            int k;
            memset(&num, 0, sizeof num);
            num.precision = 38;
            /* ODBC's sign is 1 for positive and 0 for negative, the reverse of the interval flag.
               The digits that follow are therefore collected without the minus. */
            num.sign = ('-' == *t) ? 0 : 1;
            for (t += ('-' == *t); *t; ++t)
                v = v * 10 + (unsigned)(*t - '0');
            /* SQL_NUMERIC_STRUCT keeps the magnitude as a 16-byte integer, lowest byte first. For
               9223372036854775808 only val[7] is set, to 0x80. */
            for (k = 0; k < SQL_MAX_NUMERIC_LEN; ++k)
                num.val[k] = (SQLCHAR)(v >> (8 * k));
            x_bytes(&out[i], &num, sizeof num);
            strcpy(out[i].text, texts[i]);
        }
        return 3;
    }
    case SQL_C_FLOAT:
    {
        static const float values[] = {0.5f, -3.40282347e+38f, 1.0f};
        for (i = 0; i < 3; ++i)
        {
            x_bytes(&out[i], &values[i], sizeof(float));
            /* Nine significant digits identify a float exactly and seventeen a double, so two
               different values cannot print alike. */
            sprintf(out[i].text, "%.9g", (double)values[i]);
        }
        return 3;
    }
    case SQL_C_DOUBLE:
    {
        static const double values[] = {0.5, -1.7976931348623157e308, 1.0};
        for (i = 0; i < 3; ++i)
        {
            x_bytes(&out[i], &values[i], sizeof(double));
            sprintf(out[i].text, "%.17g", values[i]);
        }
        return 3;
    }
    /* The older ODBC 2 code and the current one share a structure, so both get the same values and
       are formatted under the current code. Time and timestamp below do likewise. */
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE:
    {
        static const SQL_DATE_STRUCT values[] = {{1, 1, 1}, {9999, 12, 31}};
        return x_formatted(out, values, sizeof values[0], 2, SQL_C_TYPE_DATE);
    }
    case SQL_C_TIME:
    case SQL_C_TYPE_TIME:
    {
        static const SQL_TIME_STRUCT values[] = {{0, 0, 0}, {23, 59, 59}};
        return x_formatted(out, values, sizeof values[0], 2, SQL_C_TYPE_TIME);
    }
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP:
    {
        static const SQL_TIMESTAMP_STRUCT values[] = {{1, 1, 1, 0, 0, 0, 0}, {9999, 12, 31, 23, 59, 59, 999999000}};
        return x_formatted(out, values, sizeof values[0], 2, SQL_C_TYPE_TIMESTAMP);
    }
    case SQL_C_GUID:
    {
        static const SQLGUID values[] = {
            {0x12345678, 0x9abc, 0xdef0, {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0}},
            {0xffffffff, 0xffff, 0xffff, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}}};
        return x_formatted(out, values, sizeof values[0], 2, SQL_C_GUID);
    }
    /* C types without a case of their own end up here, so a new type that is not an interval needs
       one above; x_interval would otherwise index its table with a wrong code. */
    default:
        /* Intervals: a small positive value, the largest negative one of the default leading
         * precision (two digits), and one past it. */
        x_interval(&out[0], cType, 0, 3, 4, 5, 6, 500000, 11);
        x_interval(&out[1], cType, 1, 99, 23, 59, 59, 999999, 11);
        /* one digit more than the default leading precision */
        x_interval(&out[2], cType, 0, 100, 0, 0, 0, 0, 0);
        return 3;
    }
}

/* Executes the prepared echo and prints "<key>=<SQL type>|<value>|<rc>|<state>|<server text>". */
static void x_run(SQLHSTMT stmt, SQLRETURN rc, const char* key, const struct XSqlType* sql, const char* value)
{
    char state[6];
    char echo[1024];
    SQLLEN echoInd = 0;
    echo[0] = 0;
    /* Read before fetching, because each further call on the statement replaces its diagnostics
       and the state of the execution would be lost. The rc passed in is the outcome of the
       caller's bind and execute; nothing is executed here. */
    first_state(stmt, state);
    if (SQL_SUCCEEDED(rc))
    {
        SQLRETURN frc = p_SQLFetch(stmt);
        if (SQL_SUCCEEDED(frc))
            frc = p_SQLGetData(stmt, 1, SQL_C_CHAR, echo, sizeof echo, &echoInd);
        /* A null leaves no text in the buffer, so the word is put there. A result without a row
           also counts as "fetch failed", since SQL_NO_DATA is not a success code. */
        if (SQL_SUCCEEDED(frc) && SQL_NULL_DATA == echoInd)
            strcpy(echo, "NULL");
        else if (!SQL_SUCCEEDED(frc))
            strcpy(echo, "fetch failed");
        /* An open cursor would make the next execution of the same statement fail. The prepared
           query survives the close. */
        p_SQLCloseCursor(stmt);
    }
    printf("%s=%s|%s|%d|%s|%s\n", key, sql->name, value, (int)rc, state, echo);
}

/* A NULL of the SQL type, and the type's first literal sent as data at execution (in two pieces for
 * character and binary types). */
static void x_null_and_pushed(SQLHSTMT stmt, const struct XSqlType* sql)
{
    const char* texts[X_MAX_VALUES];
    /* The driver keeps this address and reads it at execution, so the variable has to outlive the
       SQLExecute call and can be given a new meaning before the second one. */
    SQLLEN ind = SQL_NULL_DATA;
    SQLRETURN rc =
        p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, sql->type, sql->size, sql->digits, NULL, 0, &ind);
    if (SQL_SUCCEEDED(rc))
        rc = p_SQLExecute(stmt);
    x_run(stmt, rc, "xnull", sql, "NULL");

    /* The count is ignored, as only the first text is used and no list is empty. */
    x_char_texts(sql, texts);
    ind = SQL_LEN_DATA_AT_EXEC(0);
    /* The value pointer is no buffer: with data at execution it is a token that SQLParamData hands
       back, so any non-null number will do. */
    rc = p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, sql->type, sql->size, sql->digits, (SQLPOINTER)1, 0,
                            &ind);
    if (SQL_SUCCEEDED(rc) && 0 == strcmp(sql->cast, "interval"))
    {
        SQLHDESC ipd = SQL_NULL_HDESC;
        /* This comes after the bind, which sets the parameter's descriptor record anew. Under the
           default of two leading digits, a literal such as "999999999" would be too long. */
        rc = p_SQLGetStmtAttr(stmt, SQL_ATTR_IMP_PARAM_DESC, &ipd, 0, NULL);
        if (SQL_SUCCEEDED(rc))
            rc = p_SQLSetDescField(ipd, 1, SQL_DESC_DATETIME_INTERVAL_PRECISION, (SQLPOINTER)(SQLLEN)9, 0);
    }
    if (SQL_SUCCEEDED(rc))
        rc = p_SQLExecute(stmt);
    if (SQL_NEED_DATA == rc)
    {
        SQLPOINTER token = NULL;
        /* The first SQLParamData names the parameter that wants data; the one after the pieces
           finds none left and runs the query, so its return code is the one reported. */
        rc = p_SQLParamData(stmt, &token);
        if (SQL_NEED_DATA == rc)
        {
            /* Only character and binary data may come in pieces. */
            int pieces = 0 == strcmp(sql->cast, "text") || 0 == strcmp(sql->cast, "bytea");
            /* The first text is 15 bytes and splits into 7 and 8, between a space and the 'h'; the
               binary literal "00FF1080" splits into "00FF" and "1080". Other types get their whole
               literal in the first call. */
            size_t length = strlen(texts[0]), half = pieces ? length / 2 : length;
            rc = p_SQLPutData(stmt, (SQLPOINTER)texts[0], (SQLLEN)half);
            if (SQL_SUCCEEDED(rc) && pieces)
                rc = p_SQLPutData(stmt, (SQLPOINTER)(texts[0] + half), (SQLLEN)(length - half));
            if (SQL_SUCCEEDED(rc))
                rc = p_SQLParamData(stmt, &token);
        }
    }
    x_run(stmt, rc, "xpushed", sql, texts[0]);
}

/* One statement serves the whole run: prepared once per SQL type, then bound and executed for
   every value of every C type, and last for the null and the pushed literal. Failures of setup or
   prepare end the scenario and mark the run failed, while failures to bind or execute are results
   and are printed. */
static void scenario_crossparams(void)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    size_t s, c;
    p_SQLAllocHandle(SQL_HANDLE_STMT, harness_dbc, &stmt);
    /* Intervals come back in one unambiguous form, every field with its own sign. */
    if (!SQL_SUCCEEDED(p_SQLExecDirect(stmt, (SQLCHAR*)"SET intervalstyle = iso_8601", SQL_NTS)))
    {
        harness_print_diags(SQL_HANDLE_STMT, stmt);
        harness_failed = 1;
        return;
    }
    p_SQLFreeStmt(stmt, SQL_CLOSE);
    for (s = 0; s < sizeof X_SQL_TYPES / sizeof X_SQL_TYPES[0]; ++s)
    {
        const struct XSqlType* sql = &X_SQL_TYPES[s];
        char text[256];
        /* The inner cast gives the parameter its server type; the outer one turns the result into
           text, so every echo can be read as SQL_C_CHAR whatever the type. */
        snprintf(text, sizeof text, "SELECT CAST(CAST(? AS %s) AS text)", sql->cast);
        if (!SQL_SUCCEEDED(p_SQLPrepare(stmt, (SQLCHAR*)text, SQL_NTS)))
        {
            harness_print_diags(SQL_HANDLE_STMT, stmt);
            harness_failed = 1;
            return;
        }
        for (c = 0; c < sizeof C_TYPES / sizeof C_TYPES[0]; ++c)
        {
            struct XValue values[X_MAX_VALUES];
            /* Built anew for each pair, because the character and binary sources choose their
               values by the target. */
            int n = x_values(C_TYPES[c].type, sql, values), v;
            for (v = 0; v < n; ++v)
            {
                /* The value alone in a heap block of its size: a read past it is caught. */
                size_t size = values[v].length ? (size_t)values[v].length : 1;
                unsigned char* buffer = malloc(size);
                SQLLEN ind = values[v].length;
                char state[6];
                char echo[1024];
                SQLLEN echoInd = 0;
                SQLRETURN rc;
                memcpy(buffer, values[v].bytes, (size_t)values[v].length);
                /* A rejected value prints an empty last field, so the return code and state are
                   what distinguish it from an empty string echoed back. */
                echo[0] = 0;
                rc = p_SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, C_TYPES[c].type, sql->type, sql->size, sql->digits,
                                        buffer, values[v].length, &ind);
                if (SQL_SUCCEEDED(rc) && 0 == strcmp(sql->cast, "interval"))
                {
                    /* The leading precision comes from the descriptor only: nine digits. */
                    SQLHDESC ipd = SQL_NULL_HDESC;
                    rc = p_SQLGetStmtAttr(stmt, SQL_ATTR_IMP_PARAM_DESC, &ipd, 0, NULL);
                    if (SQL_SUCCEEDED(rc))
                        rc = p_SQLSetDescField(ipd, 1, SQL_DESC_DATETIME_INTERVAL_PRECISION, (SQLPOINTER)(SQLLEN)9, 0);
                }
                if (SQL_SUCCEEDED(rc))
                    rc = p_SQLExecute(stmt);
                /* Taken after whichever of bind, descriptor call or execute came last, and before
                   the fetch can replace it. */
                first_state(stmt, state);
                if (SQL_SUCCEEDED(rc))
                {
                    SQLRETURN frc = p_SQLFetch(stmt);
                    if (SQL_SUCCEEDED(frc))
                        frc = p_SQLGetData(stmt, 1, SQL_C_CHAR, echo, sizeof echo, &echoInd);
                    /* The xparam line is still printed afterwards, with the return code of the
                       execution rather than that of the fetch. */
                    if (!SQL_SUCCEEDED(frc))
                    {
                        printf("xfetch=%s|%s|%s|%d\n", C_TYPES[c].name, sql->name, values[v].text, (int)frc);
                        harness_print_diags(SQL_HANDLE_STMT, stmt);
                    }
                    else if (SQL_NULL_DATA == echoInd)
                        strcpy(echo, "NULL");
                    p_SQLCloseCursor(stmt);
                }
                printf("xparam=%s|%s|%s|%d|%s|%s\n", C_TYPES[c].name, sql->name, values[v].text, (int)rc, state, echo);
                /* An input parameter belongs to the application, so neither the block nor the
                   indicator may differ after execution. The comparison is against the untouched
                   copy in values. */
                if (0 != memcmp(buffer, values[v].bytes, (size_t)values[v].length) || ind != values[v].length)
                    printf("scribbled=%s|%s|%s\n", C_TYPES[c].name, sql->name, values[v].text);
                /* The statement still holds this address, so nothing may be executed until another
                   bind has replaced it. */
                free(buffer);
            }
        }
        /* Runs while this type's query is still prepared, and replaces the last binding with its
           own. */
        x_null_and_pushed(stmt, sql);
    }
    p_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

#endif
