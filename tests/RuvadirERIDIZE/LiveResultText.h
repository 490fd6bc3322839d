#ifndef KADRO_TESTS_RUVADIRERIDIZE_LIVERESULTTEXT_H
#define KADRO_TESTS_RUVADIRERIDIZE_LIVERESULTTEXT_H

// Results of the live tests as text: a cell read the way the ODBC layer reads it, every row of a
// result, and the SQLSTATE an action raises.

#include "DAZ/IColumn.h"
#include "DAZ/IColumns.h"
#include "DAZ/IResult.h"
#include "DriverSupport/DSCharBaseDataType.h"
#include "Support/ErrorException.h"
#include "Support/SingletonWrapperT.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace DriverTest
{
    /// A cell read the way the ODBC layer reads it, as text ("<null>" for NULL, a bit as its number).
    inline std::string Cell(Kadro::DAZ::IResult& in_result, uint16_t in_column)
    {
        using namespace Kadro::Support;
        SqlTypeMetadata* const metadata = in_result.GetSelectColumns()->GetColumn(in_column)->GetMetadata();
        std::unique_ptr<SqlData> data(SingletonWrapperT<SqlDataFactory>::GetInstance()->CreateNewSqlData(metadata));
        in_result.RetrieveData(in_column, data.get(), 0, Kadro::DAZ::RETRIEVE_ALL_DATA);
        if (data->IsNull())
            return "<null>";
        if (TDW_SQL_BIT == metadata->GetTDWType())
            return std::to_string(*static_cast<unsigned char*>(data->GetBuffer()));
        if (auto const* carried = dynamic_cast<Kadro::DriverSupport::DSCharBaseDataType*>(data.get()))
            return std::string(carried->GetText(), carried->GetTextLength());
        return std::string(static_cast<char const*>(data->GetBuffer()), data->GetLength());
    }

    /// Every row of the result, cells joined by '|', rows by ';'.
    inline std::string Drain(Kadro::DAZ::IResult& in_result)
    {
        std::string text;
        uint16_t const columns = in_result.GetSelectColumns()->GetColumnCount();
        while (in_result.Move(Kadro::DAZ::DAZ_DIR_NEXT, 0))
        {
            for (uint16_t column = 0; column < columns; ++column)
                text += Cell(in_result, column) + ((column + 1 < columns) ? "|" : ";");
        }
        return text;
    }

    /// The SQLSTATE of the driver error the action raises, or "no error".
    inline std::string StateOf(std::function<void()> const& in_action)
    {
        try
        {
            in_action();
        }
        catch (Kadro::Support::ErrorException const& e)
        {
            return e.GetSQLState().c_str();
        }
        return "no error";
    }
}

#endif
