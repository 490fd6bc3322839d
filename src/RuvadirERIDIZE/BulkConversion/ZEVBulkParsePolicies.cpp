/*
 * Reads one cell's text into a typed value, or posts an error and returns false so that the caller
 * skips the conversion. The integer, float and plain numeric parsers report through a listener, so
 * an ErrorWatch stands between them and the caller's listener and its flag decides the return
 * value. The GUID, time, date, timestamp and currency parsers show failure in the value they
 * produce, so those paths test the value and post the error themselves. Date and timestamp text
 * written in another DateStyle gets an error of its own.
 */
#include "ZEVBulkParsePolicies.h"

#include "DataEngine/ZEVConverterUtilities.h"
#include "Product/ZEVProductUtils.h"

#include "Support/ErrorException.h"
#include "Support/IWarningListener.h"
#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"
#include "Support/TypedDataWrapper/Conversion/StringTypesConversion.h"
#include "Support/TypedDataWrapper/SingleRowConversionListener.h"
#include "Support/Utf8Text.h"

#include <string>
#include <vector>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using namespace Support;

        namespace BulkParse
        {
            void ErrorWatch::Post(const ConversionResult& in_result)
            {
                // The flag is sticky: an error followed by a warning still leaves it true.
                m_sawError = m_sawError || !SingleRowConversionListener::IsWarning(in_result);
                // Warnings are forwarded too, so the caller's listener hears of them even when the
                // parse succeeds.
                m_listener.Post(in_result);
            }

            void PostNotAValue(IConversionListener& io_listener)
            {
                io_listener.Post(*ConversionResult::MAKE_INVALID_CHAR_VAL_FOR_CAST());
            }

            /// A date or timestamp text that the ISO DateStyle did not write and the result's
            /// DateStyle did not read: 22007 "ZEVDateStyleUnreadableCell" with the column, the row
            /// and the text.
            class DateStyleResult final : public ConversionResult
            {
            public:
                // The text is copied by its length, since a cell is not terminated, and the result
                // then no longer depends on the cell's buffer.
                DateStyleResult(char const* in_text, size_t in_length) :
                    ConversionResult(kadro_wstring("ZEVDateStyleUnreadableCell"), false,
                                     ZEVProductUtils::DRIVER_MESSAGES_COMPONENT, CONV_CUSTOM_CHECK),
                    m_text(in_text, in_length)
                {
                }

                DateStyleResult(DateStyleResult const& in_other) :
                    ConversionResult(in_other, AllowCustomCheck()), m_text(in_other.m_text)
                {
                }

                AutoPtr<ConversionResult> Clone() const override
                {
                    return AutoPtr<ConversionResult>(new DateStyleResult(*this));
                }

                // The column and row are known only here, not while parsing, so the message
                // parameters are built now, in the order column, row, text. Throwing and posting
                // carry the same state, key and parameters.
                bool CheckCustom(IWarningListener& io_listener, int32_t in_column, int64_t in_row,
                                 bool in_throwErrors) const override
                {
                    std::vector<kadro_wstring> const parameters{
                        NumberConverter::ConvertIntNativeToWString(static_cast<int64_t>(in_column)),
                        NumberConverter::ConvertIntNativeToWString(in_row), Support::FromUtf8(m_text)};
                    if (in_throwErrors)
                    {
                        KDTHROW(ErrorException(SQLState("22007"), GetComponentId(), GetMessageKey(), parameters, in_row,
                                               in_column));
                    }
                    io_listener.PostError(SQLState("22007"), GetComponentId(), GetMessageKey(), parameters, in_row,
                                          in_column);
                    return true;
                }

            private:
                // Held as UTF-8 and widened only when the message is built.
                std::string m_text;
            };

            /// The error of a date or timestamp text that does not read: one another DateStyle
            /// wrote says so, any other is no value.
            void PostNotADateTime(char const* in_text, size_t in_length, IConversionListener& io_listener)
            {
                if (!ZEVConverterUtilities::BeginsAsOtherStyleDate(in_text, in_length))
                {
                    PostNotAValue(io_listener);
                    return;
                }
                // The result is a temporary that ends with this statement, so a listener that
                // keeps it needs a clone.
                io_listener.Post(DateStyleResult(in_text, in_length));
            }
        }

        template <typename I>
        bool IntegerConverter<I>::Parse(const char* in_text, size_t in_length, I& out_value,
                                        IConversionListener& io_listener)
        {
            // The functor passes an uninitialised variable, so a parser that stops early still
            // leaves a defined value.
            out_value = 0;
            BulkParse::ErrorWatch watch(io_listener);
            // The server never sends a fraction for an integer column: one is no integer.
            StringTypesConversion::StringToInteger<I>(in_text, in_length, true, out_value, watch);
            // The outcome is taken from the posted results alone: a warning still returns true and
            // the value is converted.
            return !watch.SawError();
        }

        template <typename F>
        bool FloatConverter<F>::Parse(const char* in_text, size_t in_length, F& out_value,
                                      IConversionListener& io_listener)
        {
            out_value = 0;
            BulkParse::ErrorWatch watch(io_listener);
            // The size of the output in bytes, typically 4 for float and 8 for double; the last
            // argument below is true only for the double-sized type.
            int64_t length = static_cast<int64_t>(sizeof(F));
            StringTypesConversion::ConvertCharToApproxNum(in_text, in_length, &out_value, length, watch,
                                                          sizeof(F) == sizeof(double));
            return !watch.SawError();
        }

        // A member of an explicit specialization is an ordinary function, so it takes no
        // template<> here and needs no instantiation at the end.
        bool StructConverter<TDWGuid>::Parse(const char* in_text, size_t in_length, TDWGuid& out_value,
                                             IConversionListener& io_listener)
        {
            out_value = TDWGuid(in_text, in_length, false);
            if (!out_value.IsSet())
            {
                BulkParse::PostNotAValue(io_listener);
                return false;
            }
            return true;
        }

        bool StructConverter<TDWTime>::Parse(const char* in_text, size_t in_length, TDWTime& out_value,
                                             IConversionListener& io_listener)
        {
            out_value = TDWTime(in_text, in_length, false);
            // The parse leaves its marker (every field at its maximum) for text that is no time.
            const bool isMarker = (UINT16_MAX == out_value.m_hour) && (UINT16_MAX == out_value.m_minute) &&
                                  (UINT16_MAX == out_value.m_second) && (UINT32_MAX == out_value.m_fraction);
            // All four fields must match. Without this test the standard functor would receive an
            // hour of 65535 as if it were data.
            if (isMarker)
            {
                BulkParse::PostNotAValue(io_listener);
                return false;
            }
            return true;
        }

        bool NumericConverter<TDWExactNumericType>::Parse(const char* in_text, size_t in_length,
                                                          TDWExactNumericType& out_value,
                                                          IConversionListener& io_listener, int16_t in_sourceScale)
        {
            // "$12.50" matches at index 0 and "-$12.50" at index 1. Each length test comes before
            // its index, so empty text reads nothing and "-" is read only at index 0.
            const bool isMoney = ((0 < in_length) && ('$' == in_text[0])) || ((1 < in_length) && ('$' == in_text[1]));
            if (isMoney)
            {
                out_value =
                    ZEVConverterUtilities::ConvertCurrencyStringToNumeric(in_text, in_length, false, in_sourceScale);
                // The currency parser is not given the listener, so its failure shows only in the
                // value and is posted here.
                if (!out_value.IsValid())
                {
                    BulkParse::PostNotAValue(io_listener);
                    return false;
                }
                return true;
            }
            const char* first = nullptr;
            const char* last = nullptr;
            BulkParse::ErrorWatch watch(io_listener);
            const bool parsed = StringTypesConversion::DoConvertCharToSqlExactNumeric(in_text, in_length, out_value,
                                                                                      watch, first, last);
            // Both signals count: a true return with an error posted on the way is still a
            // failure, while a warning alone is not.
            return parsed && !watch.SawError();
        }

        bool DateStructConverter::Parse(const char* in_text, size_t in_length, TDWDate& out_value,
                                        IConversionListener& io_listener)
        {
            // Presets 1900-01-01, so a field the parser leaves alone holds a valid date part and
            // cannot be mistaken for the failure marker tested below.
            out_value.m_year = 1900;
            out_value.m_month = 1;
            out_value.m_day = 1;
            ZEVConverterUtilities::ConvertStringToDate(in_text, in_length, out_value, false);
            // Year and month must both match. No real month is 65535, so a date whose year happens
            // to equal INVALID_YEAR but whose month is 1 to 12 is still accepted.
            if ((ZEVConverterUtilities::INVALID_YEAR == out_value.m_year) && (UINT16_MAX == out_value.m_month))
            {
                BulkParse::PostNotADateTime(in_text, in_length, io_listener);
                return false;
            }
            return true;
        }

        bool TimestampStructConverter::Parse(const char* in_text, size_t in_length, TDWTimestamp& out_value,
                                             IConversionListener& io_listener)
        {
            // The same preset as for dates, with midnight added: text that sets only the date part
            // would give 00:00:00 with no fraction.
            out_value.m_year = 1900;
            out_value.m_month = 1;
            out_value.m_day = 1;
            out_value.m_hour = 0;
            out_value.m_minute = 0;
            out_value.m_second = 0;
            out_value.m_fraction = 0;
            ZEVConverterUtilities::ConvertStringToTimestamp(in_text, in_length, out_value, false);
            // The date fields alone carry the failure marker, so the time fields are not examined.
            if ((ZEVConverterUtilities::INVALID_YEAR == out_value.m_year) && (UINT16_MAX == out_value.m_month))
            {
                BulkParse::PostNotADateTime(in_text, in_length, io_listener);
                return false;
            }
            return true;
        }

        // The template bodies are visible only in this file, so other translation units link
        // against these instantiations. They match the eight integer types named by ZEVTextSource;
        // a source with a new integer type needs a line here or it will not link.
        template struct IntegerConverter<signed char>;
        template struct IntegerConverter<unsigned char>;
        template struct IntegerConverter<short>;
        template struct IntegerConverter<unsigned short>;
        template struct IntegerConverter<int>;
        template struct IntegerConverter<unsigned int>;
        template struct IntegerConverter<long long>;
        template struct IntegerConverter<unsigned long long>;
        template struct FloatConverter<float>;
        // Serves both the FLOAT and the DOUBLE source, which share one parse policy.
        template struct FloatConverter<double>;
    }
}
