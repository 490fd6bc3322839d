/* SQL interval literals: INTERVAL [+|-] 'text' qualifier, optionally in braces. */

%code requires {
namespace Kadro
{
namespace Support
{
    class IntervalParser;
}
}
}

%code {
#include "IntervalParser/IntervalParser.h"
#include "Support/KadroAssert.h"

#include <cstring>

using Kadro::Support::IntervalData;
using Kadro::Support::IntervalParser;
using Kadro::Support::IntervalType;

int kadro_interval_parser_lex(KADRO_INTERVAL_PARSER_STYPE* out_value, void* in_scanner);
void kadro_interval_parser_error(IntervalParser* in_parser, char const* in_message);

// The scanner the generated parser hands to the lexer.
#define KADRO_INTERVAL_SCANNER (in_parser->GetScanner())
#define KADRO_INTERVAL_DATA (*in_parser->GetIntervalData())

namespace
{
    IntervalType PairType(int in_start, int in_end)
    {
        using namespace Kadro::Support;
        switch (in_start)
        {
        case INTERVAL_YEAR:
            return (INTERVAL_MONTH == in_end) ? INTERVAL_YEAR_TO_MONTH : INTERVAL_TYPE_NONE;
        case INTERVAL_DAY:
            switch (in_end)
            {
            case INTERVAL_HOUR:
                return INTERVAL_DAY_TO_HOUR;
            case INTERVAL_MINUTE:
                return INTERVAL_DAY_TO_MINUTE;
            case INTERVAL_SECOND:
                return INTERVAL_DAY_TO_SECOND;
            default:
                return INTERVAL_TYPE_NONE;
            }
        case INTERVAL_HOUR:
            switch (in_end)
            {
            case INTERVAL_MINUTE:
                return INTERVAL_HOUR_TO_MINUTE;
            case INTERVAL_SECOND:
                return INTERVAL_HOUR_TO_SECOND;
            default:
                return INTERVAL_TYPE_NONE;
            }
        case INTERVAL_MINUTE:
            return (INTERVAL_SECOND == in_end) ? INTERVAL_MINUTE_TO_SECOND : INTERVAL_TYPE_NONE;
        default:
            return INTERVAL_TYPE_NONE;
        }
    }

    // A precision beyond 16 bits stays out of range instead of wrapping to a small value.
    int16_t Fraction(int in_value)
    {
        return (in_value > INT16_MAX) ? INT16_MAX : static_cast<int16_t>(in_value);
    }
}
}

%define api.pure full
%define api.prefix {kadro_interval_parser_}
%parse-param {Kadro::Support::IntervalParser* in_parser}
%lex-param {void* KADRO_INTERVAL_SCANNER}

%union {
    int intVal;
    char* stringVal;
}

%token YEAR_T 258
%token MONTH_T 259
%token DAY_T 260
%token HOUR_T 261
%token MINUTE_T 262
%token SECOND_T 263
%token TO_T 264
%token EOL_T 265
%token INTERVAL_T 266
%token <stringVal> INTERVALVALUE_T 267
%token <intVal> PRECISION_T 268

%type <intVal> NON_SECOND_DATETIME_FIELD START_FIELD END_FIELD

%start stmt

%%

stmt
    : %empty
    | stmt INTERVALLITERAL EOL_T
    ;

INTERVALLITERAL
    : INTERVAL_T SIGN INTERVALSTRING INTERVALQUALIFIER { YYACCEPT; }
    | '{' INTERVAL_T SIGN INTERVALSTRING INTERVALQUALIFIER '}' { YYACCEPT; }
    ;

SIGN
    : '+' { KADRO_INTERVAL_DATA.m_isNegative = false; }
    | '-' { KADRO_INTERVAL_DATA.m_isNegative = true; }
    | %empty { KADRO_INTERVAL_DATA.m_isNegative = false; }
    ;

INTERVALQUALIFIER
    : SINGLE_DATETIME_FIELD
    | START_FIELD TO_T END_FIELD { KADRO_INTERVAL_DATA.m_type = PairType($1, $3); }
    ;

SINGLE_DATETIME_FIELD
    : NON_SECOND_DATETIME_FIELD INTERVAL_LEADING_FIELD_PRECISION_OPT
        { KADRO_INTERVAL_DATA.m_type = static_cast<IntervalType>($1); }
    | SECOND_DATETIME_FIELD INTERVAL_SECONDS_LEADING_FIELD_AND_FRACTIONAL_PRECISION_OPT
        { KADRO_INTERVAL_DATA.m_type = Kadro::Support::INTERVAL_SECOND; }
    ;

START_FIELD
    : NON_SECOND_DATETIME_FIELD INTERVAL_LEADING_FIELD_PRECISION_OPT { $$ = $1; }
    ;

END_FIELD
    : NON_SECOND_DATETIME_FIELD { $$ = $1; }
    | SECOND_DATETIME_FIELD INTERVAL_FRACTIONAL_SECONDS_PRECISION_OPT { $$ = Kadro::Support::INTERVAL_SECOND; }
    ;

INTERVAL_LEADING_FIELD_PRECISION_OPT
    : '(' PRECISION_T ')'
        {
            IntervalData& data = KADRO_INTERVAL_DATA;
            data.m_leadingPrecision = $2;
            data.m_isLeadingPrecisionSet = true;
            data.m_fractionalPrecision = 0;
            data.m_isFractionalPrecisionSet = false;
        }
    | %empty
        {
            IntervalData& data = KADRO_INTERVAL_DATA;
            data.m_leadingPrecision = 2;
            data.m_isLeadingPrecisionSet = false;
            data.m_fractionalPrecision = 0;
            data.m_isFractionalPrecisionSet = false;
        }
    ;

INTERVAL_FRACTIONAL_SECONDS_PRECISION_OPT
    : '(' PRECISION_T ')'
        {
            IntervalData& data = KADRO_INTERVAL_DATA;
            data.m_fractionalPrecision = Fraction($2);
            data.m_isFractionalPrecisionSet = true;
        }
    | %empty
        {
            IntervalData& data = KADRO_INTERVAL_DATA;
            data.m_fractionalPrecision = 6;
            data.m_isFractionalPrecisionSet = false;
        }
    ;

INTERVAL_SECONDS_LEADING_FIELD_AND_FRACTIONAL_PRECISION_OPT
    : '(' PRECISION_T ')'
        {
            IntervalData& data = KADRO_INTERVAL_DATA;
            data.m_leadingPrecision = $2;
            data.m_isLeadingPrecisionSet = true;
            data.m_fractionalPrecision = 6;
            data.m_isFractionalPrecisionSet = false;
        }
    | '(' PRECISION_T ',' PRECISION_T ')'
        {
            IntervalData& data = KADRO_INTERVAL_DATA;
            data.m_leadingPrecision = $2;
            data.m_isLeadingPrecisionSet = true;
            data.m_fractionalPrecision = Fraction($4);
            data.m_isFractionalPrecisionSet = true;
        }
    | %empty
        {
            IntervalData& data = KADRO_INTERVAL_DATA;
            data.m_leadingPrecision = 2;
            data.m_isLeadingPrecisionSet = false;
            data.m_fractionalPrecision = 6;
            data.m_isFractionalPrecisionSet = false;
        }
    ;

NON_SECOND_DATETIME_FIELD
    : YEAR_T { $$ = Kadro::Support::INTERVAL_YEAR; }
    | MONTH_T { $$ = Kadro::Support::INTERVAL_MONTH; }
    | DAY_T { $$ = Kadro::Support::INTERVAL_DAY; }
    | HOUR_T { $$ = Kadro::Support::INTERVAL_HOUR; }
    | MINUTE_T { $$ = Kadro::Support::INTERVAL_MINUTE; }
    ;

SECOND_DATETIME_FIELD
    : SECOND_T
    ;

INTERVALSTRING
    : INTERVALVALUE_T
        {
            char const* const text = $1;
            size_t const length = std::strlen(text);
            KD_ASSERT(length >= 2 && '\'' == text[0] && '\'' == text[length - 1]);
            KADRO_INTERVAL_DATA.m_value.assign(text + 1, length - 2);
        }
    ;

%%

void kadro_interval_parser_error(IntervalParser* in_parser, char const* in_message)
{
    in_parser->AddErrorMessage(in_message);
}
