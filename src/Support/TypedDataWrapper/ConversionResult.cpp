/*
 * Supplies the objects that describe how a data conversion failed or lost data, and maps their
 * states to diagnostic states. One set of constant results is built on first use. The MAKE_
 * functions lend out pointers into that set, while the functions returning an AutoPtr copy an
 * entry through Clone() and give the copy to the caller. Where a failure has variants, a specifier
 * argument picks the entry, and a value outside the known ones throws. States that need custom
 * handling get no fixed diagnostic state, and CONV_CUSTOM_CHECK also blocks plain copying.
 */
#include "Support/TypedDataWrapper/ConversionResult.h"

#include "Support/FoundationToolsDecl.h"
#include "TDWThrow.h"

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            // Passed to the invalid-argument throws in both pick helpers. It is a fixed text, not
            // derived from __FILE__, so moving the code does not change what is passed.
            const char* const CR_UNIT = "TypedDataWrapper/TypedDataWrapperDefns";

            // The shared results, built once on first use and never changed.
            struct SharedConversionResults
            {
                // Arguments are message key, preformatted flag, component and state. Entries that
                // stop after the state take the constructor's declared defaults for the overflow
                // and fractional specifiers.
                ConversionResult DATETIME_FIELD_OVERFLOW{kadro_wstring("DatetimeFieldOverflow"), false, SUPPORT_ERROR,
                                                         CONV_DATETIME_FIELD_OVERFLOW};
                // This and the next entry both describe right truncation but carry different
                // states: this one maps to DIAG_01004, in the SQLSTATE warning class 01, the other
                // to DIAG_STR_RIGHT_TRUNC_ERR. Swapping them changes the severity reported.
                ConversionResult STRING_TRUNCATION{kadro_wstring("StrRightTrunc"), false, SUPPORT_ERROR,
                                                   CONV_STRING_TRUNCATION};
                ConversionResult STRING_TRUNCATION_ERR{kadro_wstring("StrRightTruncErr"), false, SUPPORT_ERROR,
                                                       CONV_STRING_TRUNCATION_ERR};
                // Both precision entries share CONV_INTERVAL_FIELD_OVERFLOW with the interval
                // overflow entries below, so GetDiagState() yields DIAG_22015 for all of them. The
                // message key is what tells a precision problem from a field overflow.
                ConversionResult INVALID_LEADING_PRECISION{kadro_wstring("InvalidLeadingPrecision"), false,
                                                           SUPPORT_ERROR, CONV_INTERVAL_FIELD_OVERFLOW};
                ConversionResult INVALID_FRACTIONAL_PRECISION{kadro_wstring("InvalidFractionalPrecision"), false,
                                                              SUPPORT_ERROR, CONV_INTERVAL_FIELD_OVERFLOW};
                ConversionResult INVALID_CHAR_VAL_FOR_CAST_RES{kadro_wstring("InvalidCharValForCast"), false,
                                                               SUPPORT_ERROR, CONV_INVALID_CHAR_VAL_FOR_CAST};
                ConversionResult INVALID_MULTI_FIELD_INTERVAL_CONVERSION_RES{
                    kadro_wstring("InvalidMultiFieldIntervalConversion"), false, SUPPORT_ERROR,
                    CONV_INVALID_MULTI_FIELD_INTERVAL};
                // The only entry that is flagged as preformatted and reported under ODBC_ERROR
                // instead of SUPPORT_ERROR. Keep both values when reordering or copying entries.
                ConversionResult INDICATOR_VAR_NOT_SUPPLIED{kadro_wstring("NullIndPtrNotSupplied"), true, ODBC_ERROR,
                                                            CONV_INDICATOR_VAR_NOT_SUPPLIED};
                // The three numeric range entries have the same key and state, so they produce the
                // same diagnostic state, DIAG_22003. They differ only in the overflow specifier,
                // which tells a reader of the result in which direction the value went out of
                // range, if that is known.
                ConversionResult NUMERIC_OUT_OF_RANGE_TOO_LARGE{kadro_wstring("NumericValOutOfRange"), false,
                                                                SUPPORT_ERROR, CONV_NUMERIC_OUT_OF_RANGE,
                                                                CONV_OVERFLOW_TOO_LARGE};
                ConversionResult NUMERIC_OUT_OF_RANGE_TOO_SMALL{kadro_wstring("NumericValOutOfRange"), false,
                                                                SUPPORT_ERROR, CONV_NUMERIC_OUT_OF_RANGE,
                                                                CONV_OVERFLOW_TOO_SMALL};
                ConversionResult NUMERIC_OUT_OF_RANGE_INVALID{kadro_wstring("NumericValOutOfRange"), false,
                                                              SUPPORT_ERROR, CONV_NUMERIC_OUT_OF_RANGE,
                                                              CONV_OVERFLOW_INVALID};
                // Arguments are positional, so the overflow specifier has to be filled in to reach
                // the fractional one. CONV_OVERFLOW_INVALID says that no overflow direction
                // applies; the rounding direction is in the last argument.
                ConversionResult FRACTIONAL_TRUNCATION_ROUNDED_UP{kadro_wstring("FractionalTrunc"),
                                                                  false,
                                                                  SUPPORT_ERROR,
                                                                  CONV_FRACTIONAL_TRUNCATION,
                                                                  CONV_OVERFLOW_INVALID,
                                                                  CONV_FRACTIONAL_ROUNDED_UP};
                ConversionResult FRACTIONAL_TRUNCATION_ROUNDED_DOWN{kadro_wstring("FractionalTrunc"),
                                                                    false,
                                                                    SUPPORT_ERROR,
                                                                    CONV_FRACTIONAL_TRUNCATION,
                                                                    CONV_OVERFLOW_INVALID,
                                                                    CONV_FRACTIONAL_ROUNDED_DOWN};
                ConversionResult FRACTIONAL_TRUNCATION_INVALID{kadro_wstring("FractionalTrunc"),
                                                               false,
                                                               SUPPORT_ERROR,
                                                               CONV_FRACTIONAL_TRUNCATION,
                                                               CONV_OVERFLOW_INVALID,
                                                               CONV_FRACTIONAL_INVALID};
                // Same pattern as the numeric range entries: one key and one state, with the
                // direction held in the overflow specifier alone.
                ConversionResult INTERVAL_FIELD_OVERFLOW_TOO_LARGE{kadro_wstring("IntervalFieldOverflow"), false,
                                                                   SUPPORT_ERROR, CONV_INTERVAL_FIELD_OVERFLOW,
                                                                   CONV_OVERFLOW_TOO_LARGE};
                ConversionResult INTERVAL_FIELD_OVERFLOW_TOO_SMALL{kadro_wstring("IntervalFieldOverflow"), false,
                                                                   SUPPORT_ERROR, CONV_INTERVAL_FIELD_OVERFLOW,
                                                                   CONV_OVERFLOW_TOO_SMALL};
                ConversionResult INTERVAL_FIELD_OVERFLOW_INVALID{kadro_wstring("IntervalFieldOverflow"), false,
                                                                 SUPPORT_ERROR, CONV_INTERVAL_FIELD_OVERFLOW,
                                                                 CONV_OVERFLOW_INVALID};
            };

            const SharedConversionResults& CrShared()
            {
                // A function-local static is constructed on the first call, and C++ makes
                // concurrent first calls wait for it. This also lets other static initializers
                // call in without depending on initialization order across files. The set lives
                // until static destruction at program exit, which bounds the life of every pointer
                // taken from it.
                static const SharedConversionResults s_results;
                return s_results;
            }

            // Chooses among three candidates of one failure family, so numeric and interval
            // overflow can share the switch. It returns the address of the argument it picks, so
            // the arguments must outlive the call; a temporary passed here would leave a dangling
            // pointer.
            const ConversionResult* CrPickOverflow(const ConversionResult& in_tooLarge,
                                                   const ConversionResult& in_tooSmall,
                                                   const ConversionResult& in_invalid,
                                                   TypeConversionOverflowSpecifier in_overflowInfo)
            {
                switch (in_overflowInfo)
                {
                case CONV_OVERFLOW_TOO_LARGE:
                    return &in_tooLarge;
                case CONV_OVERFLOW_TOO_SMALL:
                    return &in_tooSmall;
                // CONV_OVERFLOW_INVALID is an accepted choice meaning no direction is given. It
                // does not lead to the throw below.
                case CONV_OVERFLOW_INVALID:
                    return &in_invalid;
                }
                // Reached only when the argument holds none of the three values above, for example
                // after a cast from an arbitrary integer. No return follows, so the macro must
                // leave the function.
                TDW_THROW_INVALID_ARG("in_overflowInfo", CR_UNIT);
            }

            // Reads the shared set directly instead of taking candidates, since there is just one
            // fractional family. As with overflow, CONV_FRACTIONAL_INVALID selects a real entry
            // and only an unlisted value throws.
            const ConversionResult*
            CrPickFractional(TypeConversionFractionalTruncationSpecifier in_fractionalTruncationInfo)
            {
                switch (in_fractionalTruncationInfo)
                {
                case CONV_FRACTIONAL_ROUNDED_UP:
                    return &CrShared().FRACTIONAL_TRUNCATION_ROUNDED_UP;
                case CONV_FRACTIONAL_ROUNDED_DOWN:
                    return &CrShared().FRACTIONAL_TRUNCATION_ROUNDED_DOWN;
                case CONV_FRACTIONAL_INVALID:
                    return &CrShared().FRACTIONAL_TRUNCATION_INVALID;
                }
                TDW_THROW_INVALID_ARG("in_fractionalTruncationInfo", CR_UNIT);
            }
        }

        // Stores the arguments as given and does not check that they fit together, so a caller
        // could pair a fractional specifier with an unrelated state. The custom SQL state is
        // value-initialized, because this form has no parameter for one.
        ConversionResult::ConversionResult(const kadro_wstring& in_messageKey, bool in_isPreformatted,
                                           int32_t in_componentId, ConversionState in_state,
                                           TypeConversionOverflowSpecifier in_overflow,
                                           TypeConversionFractionalTruncationSpecifier in_fractional) :
            m_messageKey(in_messageKey),
            m_isPreformatted(in_isPreformatted), m_componentId(in_componentId), m_conversionState(in_state),
            m_overflowSpecifier(in_overflow), m_fractionalSpecifier(in_fractional), m_customState()
        {
        }

        // For results that bring their own SQL state. The conversion state is fixed to
        // CONV_CUSTOM_STATE, which marks m_customState as the one to use; GetDiagState() returns
        // just DIAG_INVALID for it. Both specifiers are set to their invalid values because
        // neither applies.
        ConversionResult::ConversionResult(const kadro_wstring& in_messageKey, bool in_isPreformatted,
                                           int32_t in_componentId, const SQLState& in_customState) :
            m_messageKey(in_messageKey),
            m_isPreformatted(in_isPreformatted), m_componentId(in_componentId), m_conversionState(CONV_CUSTOM_STATE),
            m_overflowSpecifier(CONV_OVERFLOW_INVALID), m_fractionalSpecifier(CONV_FRACTIONAL_INVALID),
            m_customState(in_customState)
        {
        }

        // Delegates the member copy to the tagged constructor, then rejects sources that may not
        // be copied this way. Clone() goes through here as well.
        ConversionResult::ConversionResult(const ConversionResult& in_other) :
            ConversionResult(in_other, AllowCustomCheck())
        {
            // CONV_CUSTOM_CHECK relies on a derived class overriding CheckCustom(). A plain base
            // copy would keep the state but lose the override, and the base CheckCustom() would
            // abort later, far from the cause. Aborting here shows the mistake where the copy is
            // made.
            if (CONV_CUSTOM_CHECK == in_other.m_conversionState)
            {
                kadro_abort(__func__, __FILE__, __LINE__, "%s",
                            "Slicing a ConversionResult using CONV_CUSTOM_CHECK. Use ConversionResult(const "
                            "ConversionResult&, AllowCustomCheck) instead");
            }
        }

        // The unnamed tag parameter exists only to select this overload, which copies every member
        // and accepts CONV_CUSTOM_CHECK. Using it states that the caller deals with the override
        // itself, as a derived class does when it copies its base part. A new member must be added
        // to this list, or both copy paths will miss it.
        ConversionResult::ConversionResult(const ConversionResult& in_other, AllowCustomCheck) :
            m_messageKey(in_other.m_messageKey), m_isPreformatted(in_other.m_isPreformatted),
            m_componentId(in_other.m_componentId), m_conversionState(in_other.m_conversionState),
            m_overflowSpecifier(in_other.m_overflowSpecifier), m_fractionalSpecifier(in_other.m_fractionalSpecifier),
            m_customState(in_other.m_customState)
        {
        }

        ConversionResult::~ConversionResult() {}

        // Returns a separate heap object owned by the AutoPtr. It uses the checking copy
        // constructor, so calling this version on a result in state CONV_CUSTOM_CHECK aborts.
        AutoPtr<ConversionResult> ConversionResult::Clone() const
        {
            return AutoPtr<ConversionResult>(new ConversionResult(*this));
        }

        // Base version, reached when a result claims CONV_CUSTOM_CHECK but its class supplies no
        // check. The parameters are unnamed because they are not used, and with no return
        // statement the function depends on kadro_abort() not coming back.
        bool ConversionResult::CheckCustom(IWarningListener&, int32_t, int64_t, bool) const
        {
            kadro_abort(__func__, __FILE__, __LINE__, "%s",
                        "CONV_CUSTOM_CHECK set on a ConversionResult instance which did not override this method.");
        }

        // Several conversion states share one diagnostic state, so the mapping cannot be reversed.
        // For example, CONV_LOGIC_ERROR and CONV_INVALID_DATA both give DIAG_GENERAL_ERROR. Code
        // that must tell them apart has to keep the conversion state.
        DiagState ConversionResult::GetDiagState(ConversionState in_state)
        {
            switch (in_state)
            {
            case CONV_LOGIC_ERROR:
                return DIAG_GENERAL_ERROR;
            // A badly formed datetime and a well-formed one with an invalid value are reported
            // alike, as DIAG_22007. Field overflow is kept separate as DIAG_22008.
            case CONV_INVALID_DATETIME_FORMAT:
            case CONV_INVALID_DATETIME_VALUE:
                return DIAG_22007;
            case CONV_DATETIME_FIELD_OVERFLOW:
                return DIAG_22008;
            case CONV_INVALID_DATA:
                return DIAG_GENERAL_ERROR;
            case CONV_NUMERIC_OUT_OF_RANGE:
                return DIAG_22003;
            case CONV_INVALID_MULTI_FIELD_INTERVAL:
                return DIAG_RESTRICTED_DATA_TYPE_ATTR_VIOLATION;
            case CONV_STRING_TRUNCATION:
                return DIAG_01004;
            case CONV_STRING_TRUNCATION_ERR:
                return DIAG_STR_RIGHT_TRUNC_ERR;
            // Class 01 again, so lost fractional digits count as a warning, while a numeric value
            // out of range gets DIAG_22003, from the data exception class 22.
            case CONV_FRACTIONAL_TRUNCATION:
                return DIAG_01S07;
            case CONV_INTERVAL_FIELD_OVERFLOW:
                return DIAG_22015;
            case CONV_INVALID_CHAR_VAL_FOR_CAST:
                return DIAG_22018;
            case CONV_OUT_OF_MEMORY:
                return DIAG_HY013;
            case CONV_INDICATOR_VAR_NOT_SUPPLIED:
                return DIAG_22002;
            // No fixed diagnostic state exists for these. A custom state carries its own SQL state
            // and a custom check is decided by CheckCustom(), so callers must handle such results
            // before relying on this mapping.
            case CONV_RETRIEVAL_ERROR:
            case CONV_CUSTOM_STATE:
            case CONV_CUSTOM_CHECK:
                return DIAG_INVALID;
            }
            // Covers values that match no case. The result equals that of the three states above,
            // so DIAG_INVALID alone does not show whether the input was a known state.
            return DIAG_INVALID;
        }

        // Like the other MAKE_ functions, lends a pointer to a shared entry: the caller must not
        // delete it, and repeated calls return the same address without allocating a new result.
        const ConversionResult* ConversionResult::MAKE_DATETIME_FIELD_OVERFLOW()
        {
            return &CrShared().DATETIME_FIELD_OVERFLOW;
        }
        const ConversionResult* ConversionResult::MAKE_STRING_TRUNCATION()
        {
            return &CrShared().STRING_TRUNCATION;
        }
        const ConversionResult* ConversionResult::MAKE_STRING_TRUNCATION_ERR()
        {
            return &CrShared().STRING_TRUNCATION_ERR;
        }
        const ConversionResult* ConversionResult::MAKE_INVALID_LEADING_PRECISION()
        {
            return &CrShared().INVALID_LEADING_PRECISION;
        }
        const ConversionResult* ConversionResult::MAKE_INVALID_FRACTIONAL_PRECISION()
        {
            return &CrShared().INVALID_FRACTIONAL_PRECISION;
        }
        const ConversionResult* ConversionResult::MAKE_INVALID_CHAR_VAL_FOR_CAST()
        {
            return &CrShared().INVALID_CHAR_VAL_FOR_CAST_RES;
        }
        const ConversionResult* ConversionResult::MAKE_INDICATOR_VAR_NOT_SUPPLIED()
        {
            return &CrShared().INDICATOR_VAR_NOT_SUPPLIED;
        }
        // Passing CONV_OVERFLOW_TOO_LARGE returns the address of NUMERIC_OUT_OF_RANGE_TOO_LARGE,
        // whose state maps to DIAG_22003. An unlisted specifier throws, so null is never returned.
        const ConversionResult*
        ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(TypeConversionOverflowSpecifier in_overflowInfo)
        {
            const SharedConversionResults& shared = CrShared();
            // The candidates must be passed in the order too large, too small, invalid. All three
            // have the same type, so the compiler would not notice a swap that reverses the
            // reported direction.
            return CrPickOverflow(shared.NUMERIC_OUT_OF_RANGE_TOO_LARGE, shared.NUMERIC_OUT_OF_RANGE_TOO_SMALL,
                                  shared.NUMERIC_OUT_OF_RANGE_INVALID, in_overflowInfo);
        }
        const ConversionResult* ConversionResult::MAKE_FRACTIONAL_TRUNCATION(
            TypeConversionFractionalTruncationSpecifier in_fractionalTruncationInfo)
        {
            return CrPickFractional(in_fractionalTruncationInfo);
        }
        const ConversionResult*
        ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(TypeConversionOverflowSpecifier in_overflowInfo)
        {
            const SharedConversionResults& shared = CrShared();
            return CrPickOverflow(shared.INTERVAL_FIELD_OVERFLOW_TOO_LARGE, shared.INTERVAL_FIELD_OVERFLOW_TOO_SMALL,
                                  shared.INTERVAL_FIELD_OVERFLOW_INVALID, in_overflowInfo);
        }

        // This and the functions below return a fresh clone on each call, for callers that need to
        // own the result. The copy is independent of the shared entry and costs an allocation,
        // which the MAKE_ counterpart avoids.
        AutoPtr<ConversionResult> ConversionResult::DATETIME_FIELD_OVERFLOW_CONV_RESULT()
        {
            return MAKE_DATETIME_FIELD_OVERFLOW()->Clone();
        }
        AutoPtr<ConversionResult> ConversionResult::STRING_TRUNCATION_CONV_RESULT()
        {
            return MAKE_STRING_TRUNCATION()->Clone();
        }
        AutoPtr<ConversionResult> ConversionResult::INVALID_LEADING_PRECISION_CONV_RESULT()
        {
            return MAKE_INVALID_LEADING_PRECISION()->Clone();
        }
        AutoPtr<ConversionResult>
        ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(TypeConversionOverflowSpecifier in_overflowInfo)
        {
            // The lookup runs first, so an unlisted specifier throws before anything is cloned,
            // and the pointer dereferenced here always refers to a shared entry.
            return MAKE_NUMERIC_OUT_OF_RANGE(in_overflowInfo)->Clone();
        }
        AutoPtr<ConversionResult> ConversionResult::FRACTIONAL_TRUNCATION_CONV_RESULT(
            TypeConversionFractionalTruncationSpecifier in_fractionalTruncationInfo)
        {
            return MAKE_FRACTIONAL_TRUNCATION(in_fractionalTruncationInfo)->Clone();
        }
        AutoPtr<ConversionResult>
        ConversionResult::INTERVAL_FIELD_OVERFLOW_CONV_RESULT(TypeConversionOverflowSpecifier in_overflowInfo)
        {
            return MAKE_INTERVAL_FIELD_OVERFLOW(in_overflowInfo)->Clone();
        }
        // Returns an owned copy although its name lacks the _CONV_RESULT ending; the MAKE_
        // function of similar name lends the same entry instead.
        AutoPtr<ConversionResult> ConversionResult::INVALID_CHAR_VAL_FOR_CAST()
        {
            return CrShared().INVALID_CHAR_VAL_FOR_CAST_RES.Clone();
        }
        // Clones straight from the shared set. The state of the copy maps to
        // DIAG_RESTRICTED_DATA_TYPE_ATTR_VIOLATION, not to the DIAG_22015 used for interval field
        // overflow.
        AutoPtr<ConversionResult> ConversionResult::INVALID_MULTI_FIELD_INTERVAL_CONVERSION()
        {
            return CrShared().INVALID_MULTI_FIELD_INTERVAL_CONVERSION_RES.Clone();
        }
    }
}
