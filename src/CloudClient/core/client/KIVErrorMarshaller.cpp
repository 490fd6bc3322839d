/*
 * Turns a failed service response into a KIVError that says what went wrong and whether a retry
 * makes sense. For an XML body, the texts of its Code and Message elements go to the name-based
 * Marshall, which cuts the bare error name out and looks it up by hash in a fixed table. If no
 * Code element can be found, the HTTP status decides instead. The table's hashes are built once
 * and only read afterwards, so lookups take no lock. CoreErrors::UNKNOWN is the sign that a lookup
 * matched nothing.
 */
#include "CloudClient/core/client/KIVErrorMarshaller.h"

#include "CloudClient/core/utils/HashingUtils.h"
#include "CloudClient/core/utils/Logging.h"
#include "CloudClient/core/utils/StringUtils.h"
#include "CloudClient/core/utils/Xml.h"

#include <cstdint>
#include <vector>

namespace Kiv
{
    namespace Client
    {
        namespace
        {
            const char* const kTag = "KIVErrorMarshaller";

            // One row of the lookup table. Several rows may share one error, which is how the
            // spelling variants are handled without any suffix logic.
            struct CoreErrorName
            {
                // Hashed once when the table is first used; lookups compare the hash and do not
                // read this text again.
                const char* name;
                CoreErrors error;
                // Held per row, not per error, so a new spelling has to repeat the flag of its
                // siblings. All rows of one error agree at present.
                bool retryable;
            };

            // Every name the platform's services share, with its spelling variants.
            const CoreErrorName kCoreErrorNames[] = {
                {"IncompleteSignature", CoreErrors::INCOMPLETE_SIGNATURE, false},
                {"IncompleteSignatureException", CoreErrors::INCOMPLETE_SIGNATURE, false},
                {"InternalFailure", CoreErrors::INTERNAL_FAILURE, true},
                {"InternalFailureException", CoreErrors::INTERNAL_FAILURE, true},
                {"InternalServerError", CoreErrors::INTERNAL_FAILURE, true},
                {"InternalError", CoreErrors::INTERNAL_FAILURE, true},
                {"InvalidAction", CoreErrors::INVALID_ACTION, false},
                {"InvalidActionException", CoreErrors::INVALID_ACTION, false},
                {"InvalidClientTokenId", CoreErrors::INVALID_CLIENT_TOKEN_ID, false},
                {"InvalidClientTokenIdException", CoreErrors::INVALID_CLIENT_TOKEN_ID, false},
                {"InvalidParameterCombination", CoreErrors::INVALID_PARAMETER_COMBINATION, false},
                {"InvalidParameterCombinationException", CoreErrors::INVALID_PARAMETER_COMBINATION, false},
                {"InvalidQueryParameter", CoreErrors::INVALID_QUERY_PARAMETER, false},
                {"InvalidQueryParameterException", CoreErrors::INVALID_QUERY_PARAMETER, false},
                {"InvalidParameterValue", CoreErrors::INVALID_PARAMETER_VALUE, false},
                {"InvalidParameterValueException", CoreErrors::INVALID_PARAMETER_VALUE, false},
                {"MissingAction", CoreErrors::MISSING_ACTION, false},
                {"MissingActionException", CoreErrors::MISSING_ACTION, false},
                {"MissingAuthenticationToken", CoreErrors::MISSING_AUTHENTICATION_TOKEN, false},
                {"MissingAuthenticationTokenException", CoreErrors::MISSING_AUTHENTICATION_TOKEN, false},
                {"MissingParameter", CoreErrors::MISSING_PARAMETER, false},
                {"MissingParameterException", CoreErrors::MISSING_PARAMETER, false},
                {"OptInRequired", CoreErrors::OPT_IN_REQUIRED, false},
                {"RequestExpired", CoreErrors::REQUEST_EXPIRED, true},
                {"RequestExpiredException", CoreErrors::REQUEST_EXPIRED, true},
                {"ServiceUnavailable", CoreErrors::SERVICE_UNAVAILABLE, true},
                {"ServiceUnavailableException", CoreErrors::SERVICE_UNAVAILABLE, true},
                {"ServiceUnavailableError", CoreErrors::SERVICE_UNAVAILABLE, true},
                {"Throttling", CoreErrors::THROTTLING, true},
                {"ThrottlingException", CoreErrors::THROTTLING, true},
                {"ThrottledException", CoreErrors::THROTTLING, true},
                {"ValidationError", CoreErrors::VALIDATION, false},
                {"ValidationErrorException", CoreErrors::VALIDATION, false},
                {"ValidationException", CoreErrors::VALIDATION, false},
                {"AccessDenied", CoreErrors::ACCESS_DENIED, false},
                {"AccessDeniedException", CoreErrors::ACCESS_DENIED, false},
                {"ResourceNotFound", CoreErrors::RESOURCE_NOT_FOUND, false},
                {"ResourceNotFoundException", CoreErrors::RESOURCE_NOT_FOUND, false},
                {"UnrecognizedClient", CoreErrors::UNRECOGNIZED_CLIENT, false},
                {"UnrecognizedClientException", CoreErrors::UNRECOGNIZED_CLIENT, false},
                {"MalformedQueryString", CoreErrors::MALFORMED_QUERY_STRING, false},
                {"MalformedQueryStringException", CoreErrors::MALFORMED_QUERY_STRING, false},
                {"SlowDown", CoreErrors::SLOW_DOWN, true},
                {"SlowDownException", CoreErrors::SLOW_DOWN, true},
                {"RequestTimeTooSkewed", CoreErrors::REQUEST_TIME_TOO_SKEWED, true},
                {"RequestTimeTooSkewedException", CoreErrors::REQUEST_TIME_TOO_SKEWED, true},
                {"InvalidSignature", CoreErrors::INVALID_SIGNATURE, false},
                {"InvalidSignatureException", CoreErrors::INVALID_SIGNATURE, false},
                {"SignatureDoesNotMatch", CoreErrors::SIGNATURE_DOES_NOT_MATCH, false},
                {"SignatureDoesNotMatchException", CoreErrors::SIGNATURE_DOES_NOT_MATCH, false},
                {"InvalidAccessKeyId", CoreErrors::INVALID_ACCESS_KEY_ID, false},
                {"InvalidAccessKeyIdException", CoreErrors::INVALID_ACCESS_KEY_ID, false},
                {"RequestTimeout", CoreErrors::REQUEST_TIMEOUT, true},
                {"RequestTimeoutException", CoreErrors::REQUEST_TIMEOUT, true},
            };

            // Names are looked up by their 32-bit hash, computed once.
            const std::vector<std::int32_t>& CoreErrorHashes()
            {
                // A function-local static is built on the first call, even if that call comes from
                // another file's load-time code, and C++ guarantees that concurrent first calls
                // build it once.
                static const std::vector<std::int32_t> hashes = []
                {
                    std::vector<std::int32_t> all;
                    for (const CoreErrorName& row : kCoreErrorNames)
                    {
                        // Position i here belongs to row i of kCoreErrorNames. GetErrorForName
                        // relies on that pairing, so the hashes must not be sorted, filtered or
                        // deduplicated.
                        all.push_back(Utils::HashingUtils::HashString(row.name));
                    }
                    return all;
                }();
                return hashes;
            }

            // Force the table's hashes at load, before any client exists.
            const bool s_coreHashesReady = !CoreErrorHashes().empty();
        }

        namespace CoreErrorsMapper
        {
            // Scans the hashes from the front and takes the first equal one. "InternalError", for
            // example, matches at index 5 and gives INTERNAL_FAILURE with retryable set, the same
            // result as "InternalFailure" at index 2. Rows for different errors therefore need
            // different hashes, because the text is not compared after a hash match.
            KIVError<CoreErrors> GetErrorForName(const char* in_name)
            {
                // A null name is looked up as the empty string, so callers need no check of their
                // own.
                const std::int32_t hash = Utils::HashingUtils::HashString(in_name ? in_name : "");
                const std::vector<std::int32_t>& hashes = CoreErrorHashes();
                for (std::size_t i = 0; i < hashes.size(); ++i)
                {
                    if (hashes[i] == hash)
                    {
                        // Only the type and the retry flag are set here; Marshall adds the
                        // exception name and the message.
                        return KIVError<CoreErrors>(kCoreErrorNames[i].error, kCoreErrorNames[i].retryable);
                    }
                }
                // Marshall tests for this type to detect a failed lookup, so no table row may map
                // to UNKNOWN.
                return KIVError<CoreErrors>(CoreErrors::UNKNOWN, false);
            }
        }

        // Judges the status alone, without building an error. The list is separate from the switch
        // in FindErrorByHttpResponseCode, so a code added to one does not reach the other.
        bool IsRetryableHttpResponseCode(Http::HttpResponseCode in_code)
        {
            // Switching on the plain integer allows codes to be listed whether or not the enum has
            // a name for them.
            switch (static_cast<int>(in_code))
            {
            case 408:
            case 419:
            case 429:
            case 440:
            case 500:
            case 503:
            case 504:
            case 509:
            case 598:
            case 599:
                return true;
            default:
                return false;
            }
        }

        // Marshall gets its table lookup through this member and expects UNKNOWN back when the
        // name is not found.
        KIVError<CoreErrors> KIVErrorMarshaller::FindErrorByName(const char* in_name) const
        {
            return CoreErrorsMapper::GetErrorForName(in_name);
        }

        // Gives a coarse error when the body offered no usable code. Several statuses fold into
        // one error, for example 408 and 504 both become REQUEST_TIMEOUT. The result gets no
        // exception name or message here.
        KIVError<CoreErrors> KIVErrorMarshaller::FindErrorByHttpResponseCode(Http::HttpResponseCode in_code) const
        {
            const int code = static_cast<int>(in_code);
            switch (code)
            {
            case 401:
            case 403:
                return KIVError<CoreErrors>(CoreErrors::ACCESS_DENIED, false);
            case 404:
                return KIVError<CoreErrors>(CoreErrors::RESOURCE_NOT_FOUND, false);
            case 408:
            case 419:
            case 440:
            case 504:
            case 598:
            case 599:
                return KIVError<CoreErrors>(CoreErrors::REQUEST_TIMEOUT, true);
            case 429:
                return KIVError<CoreErrors>(CoreErrors::SLOW_DOWN, true);
            case 500:
                return KIVError<CoreErrors>(CoreErrors::INTERNAL_FAILURE, true);
            case 503:
                return KIVError<CoreErrors>(CoreErrors::SERVICE_UNAVAILABLE, true);
            case 509:
                return KIVError<CoreErrors>(CoreErrors::THROTTLING, true);
            default:
                // The type stays UNKNOWN, but the server error range is still worth another try:
                // 502 comes out retryable, while 400 does not.
                return KIVError<CoreErrors>(CoreErrors::UNKNOWN, code >= 500 && code <= 599);
            }
        }

        // Reduces the raw name to its bare form, looks it up and attaches the message. The outcome
        // is logged as a warning whether the name is known or not; only an empty name returns
        // without a log entry.
        KIVError<CoreErrors> KIVErrorMarshaller::Marshall(const std::string& in_exceptionName,
                                                          const std::string& in_message) const
        {
            // Without a name there is nothing to look up, but the message is kept so that the
            // caller still sees the service's text.
            if (in_exceptionName.empty())
            {
                return KIVError<CoreErrors>(CoreErrors::UNKNOWN, "", in_message, false);
            }
            std::string formalName = in_exceptionName;
            const std::size_t hash = in_exceptionName.find('#');
            const std::size_t colon = in_exceptionName.find(':');
            // A '#' ends a prefix and a ':' starts a suffix: "ns#Throttling" and
            // "Throttling:extra" both become "Throttling". The '#' is tested first, so a colon
            // inside the prefix does no harm: "a:b#Throttling" also gives "Throttling". With
            // neither character the name is used as it came.
            if (hash != std::string::npos)
            {
                formalName = in_exceptionName.substr(hash + 1);
            }
            else if (colon != std::string::npos)
            {
                formalName = in_exceptionName.substr(0, colon);
            }

            KIVError<CoreErrors> error = FindErrorByName(formalName.c_str());
            if (error.GetErrorType() == CoreErrors::UNKNOWN)
            {
                KIV_LOG_STREAM(Utils::Logging::LogLevel::Warn, kTag,
                               "Encountered Unknown KIVError '" << in_exceptionName << "': " << in_message);
                // An unmatched name is not retried. The error carries the full original name, not
                // the shortened one, and repeats it in the message, so that nothing of what the
                // service sent is lost.
                return KIVError<CoreErrors>(
                    CoreErrors::UNKNOWN, in_exceptionName,
                    "Unable to parse ExceptionName: " + in_exceptionName + " Message: " + in_message, false);
            }
            KIV_LOG_STREAM(Utils::Logging::LogLevel::Warn, kTag,
                           "Encountered KIVError '" << formalName << "': " << in_message);
            // A known error carries the shortened name, so callers can compare it without dealing
            // with prefixes or suffixes.
            error.SetExceptionName(formalName);
            error.SetMessage(in_message);
            return error;
        }

        namespace
        {
            // Accepts three layouts: a root that is itself Error, an Error directly below the
            // root, and an Error inside an Errors element. Every miss ends in a null node, so the
            // caller needs a single IsNull test.
            Utils::Xml::XmlNode FindErrorElement(const Utils::Xml::XmlNode& in_root)
            {
                // A null root is handed back before its name or children are asked for.
                if (in_root.IsNull())
                {
                    return in_root;
                }
                if (in_root.GetName() == "Error")
                {
                    return in_root;
                }
                Utils::Xml::XmlNode error = in_root.FirstChild("Error");
                if (!error.IsNull())
                {
                    return error;
                }
                Utils::Xml::XmlNode errors = in_root.FirstChild("Errors");
                // If Errors is absent, its null node doubles as the "not found" result. If it
                // holds several errors, the first one is taken.
                return errors.IsNull() ? errors : errors.FirstChild("Error");
            }
        }

        // Prefers the code in the body because it is more exact than the status. A failed parse, a
        // missing Error and a missing Code all fall through to the status lookup at the end.
        KIVError<CoreErrors> XmlErrorMarshaller::Marshall(const Http::HttpResponse& in_response) const
        {
            Utils::Xml::XmlDocument document =
                Utils::Xml::XmlDocument::CreateFromXmlStream(in_response.GetResponseBody());
            // Logged before the parse result is tested, so bodies that are not valid XML leave a
            // trace too.
            KIV_LOG_STREAM(Utils::Logging::LogLevel::Trace, kTag, "Error response is " << document.ConvertToString());
            if (document.WasParseSuccessful())
            {
                Utils::Xml::XmlNode error = FindErrorElement(document.GetRootElement());
                if (!error.IsNull())
                {
                    Utils::Xml::XmlNode code = error.FirstChild("Code");
                    Utils::Xml::XmlNode message = error.FirstChild("Message");
                    if (!code.IsNull())
                    {
                        // Trimming matters because the lookup hashes the exact text, and line
                        // breaks around the code would make it miss. A missing Message becomes an
                        // empty string. An empty Code still goes this way and yields UNKNOWN, not
                        // the status-based error.
                        return Marshall(Utils::StringUtils::Trim(code.GetText()),
                                        message.IsNull() ? std::string() : Utils::StringUtils::Trim(message.GetText()));
                    }
                }
            }
            KIV_LOG_STREAM(Utils::Logging::LogLevel::Warn, kTag,
                           "Unable to generate a proper httpResponse from the response stream.   Response code: "
                               << static_cast<std::uint32_t>(in_response.GetResponseCode()));
            return FindErrorByHttpResponseCode(in_response.GetResponseCode());
        }
    }
}
