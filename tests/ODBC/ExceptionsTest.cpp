// The ODBC layer's own exceptions carry what the diagnostics need.

#include "Exceptions/DataWarningOrError.h"
#include "Exceptions/ODBCInternalException.h"
#include "OdbcTestSupport.h"

#include "Support/LocalizableDiagnostic.h"

#include <gtest/gtest.h>

using namespace Kadro::ODBC;
using namespace Kadro::Support;
using OdbcTest::Utf8;

TEST(ODBCExceptions, InternalExceptionIsAGeneralErrorOfTheODBCComponent)
{
    // Only a message key is given, so the state, its HY000 code and the component come from the
    // class itself, and -1 stands for no row or column.
    ODBCInternalException e(kadro_wstring("InvalidConn"));
    EXPECT_EQ(DIAG_GENERAL_ERROR, e.GetStateKey());
    EXPECT_STREQ("HY000", e.GetSQLState().c_str());
    EXPECT_FALSE(e.HasCustomState());
    EXPECT_EQ(ODBC_ERROR, e.GetComponentId());
    EXPECT_EQ("InvalidConn", Utf8(e.GetMessageKeyOrText()));
    EXPECT_FALSE(e.HasMessageParams());
    EXPECT_EQ(-1, e.GetRowNumber());
    EXPECT_EQ(-1, e.GetColumnNumber());
}

TEST(ODBCExceptions, InternalExceptionKeepsAGivenDiagnostic)
{
    // The one parameter is itself a diagnostic, so building the outer text means resolving
    // LibsLoadErr first, through the same source and locale. Its result, en-US:LibsLoadErr/3(a.so,
    // b.so), then lands inside the parentheses of Outer.
    LocalizableDiagnostic nested(SUPPORT_ERROR, kadro_wstring("LibsLoadErr"), OdbcTest::Texts({"a.so, b.so"}));
    std::vector<LocalizableString> parameters(1, nested);
    ODBCInternalException e(LocalizableDiagnostic(ODBC_ERROR, kadro_wstring("Outer"), parameters));
    EXPECT_EQ(DIAG_GENERAL_ERROR, e.GetStateKey());
    EXPECT_EQ(ODBC_ERROR, e.GetComponentId());
    EXPECT_EQ("Outer", Utf8(e.GetMessageKeyOrText()));
    OdbcTest::FakeMessageSource source;
    EXPECT_EQ("en-US:Outer/1(en-US:LibsLoadErr/3(a.so, b.so))", Utf8(e.GetMessageText(&source, "en-US")));
}

TEST(ODBCExceptions, SubclassesAreCaughtAsTheirBases)
{
    // Handlers are tried from top to bottom, so the derived types stand before
    // ODBCInternalException; placed first, the base handler would catch its subclasses and hide
    // which type was thrown. An exception outside these types leaves the lambda and fails the
    // test.
    auto kindOf = [](auto const& in_throw) -> std::string
    {
        try
        {
            in_throw();
        }
        catch (NoDataException const&)
        {
            return "no data";
        }
        catch (InvalidCTypeException const&)
        {
            return "C type";
        }
        catch (InvalidTypeException const&)
        {
            return "type";
        }
        catch (ODBCInternalException const&)
        {
            return "internal";
        }
        return "none";
    };
    EXPECT_EQ("no data", kindOf([] { throw NoDataException(kadro_wstring("NoMoreDataToFetch")); }));
    EXPECT_EQ("C type", kindOf([] { throw InvalidCTypeException(kadro_wstring("IllegalDescConciseType")); }));
    // InvalidSQLTypeException has no handler of its own, so the answer "type" shows that it is
    // caught as an InvalidTypeException.
    EXPECT_EQ("type", kindOf([] { throw InvalidSQLTypeException(kadro_wstring("IllegalDescConciseType")); }));
    EXPECT_EQ("internal", kindOf([] { throw ODBCInternalException(kadro_wstring("GenErr")); }));

    InvalidSQLTypeException e(kadro_wstring("IllegalDescConciseType"));
    EXPECT_EQ(DIAG_GENERAL_ERROR, e.GetStateKey());
    EXPECT_EQ(ODBC_ERROR, e.GetComponentId());
}

TEST(ODBCExceptions, DataWarningOrErrorKeepsItsKindRowAndColumn)
{
    DataWarningOrError warning(false, DIAG_01004, kadro_wstring("StrRightTruncWarn"), 12, 3);
    EXPECT_FALSE(warning.IsError());
    EXPECT_EQ(12, warning.GetRowNumber());
    EXPECT_EQ(3, warning.GetColumnNumber());
    EXPECT_EQ(ODBC_ERROR, warning.GetComponentId());
    EXPECT_EQ(DIAG_01004, warning.GetStateKey());

    // Starts at -1 for both row and column, so the setters below must replace the constructor's
    // values; 4 and 2 differ to expose a mix-up of the two.
    DataWarningOrError error(true, DIAG_22002, kadro_wstring("NullIndPtrNotSupplied"), -1, -1);
    EXPECT_TRUE(error.IsError());
    EXPECT_STREQ("22002", error.GetSQLState().c_str());
    error.SetRowNumber(4);
    error.SetColumnNumber(2);
    EXPECT_EQ(4, error.GetRowNumber());
    EXPECT_EQ(2, error.GetColumnNumber());
}
