/*
 * Looks up messages in one XML file, reading no further than the message sought. GetErrorMessage
 * gets a ParserContext through CreateParserContext, which has OpenFile try the candidate paths,
 * and then parses into a GetAllMessagesSink that stores what it passes in the caller's cache.
 * While the context lives, the next miss resumes where the last one stopped; at the end of the
 * file or on a failure it is dropped. m_openAttempted and m_actualPath outlive the context and
 * tell later calls whether a file was opened.
 */
#include "Messages/DAZXmlMessageReader.h"

#include "Messages/MessageLog.h"

#include "DAZ/DAZDriverSingleton.h"
#include "DAZ/IDriver.h"
#include "Support/BinaryFile.h"
#include "Support/ErrorException.h"
#include "Support/KadroAssert.h"
#include "Support/KadroSettingReader.h"
#include "Support/Utf8Text.h"
#include "Tools/KadroTrace.h"

#include <utility>

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        namespace
        {
            char const NAMESPACE_FIELD[] = "Kadro::DAZ";
            char const READER_CLASS[] = "DAZXmlMessageReader";

            /// Hands each message to the cache and asks to stop at the one sought.
            class GetAllMessagesSink : public ParserContext::MessageSink
            {
            public:
                // Keeps references and the bare prefix pointer, so the sink must not outlive the
                // call whose arguments it was given.
                GetAllMessagesSink(kadro_wstring const& in_key, int32_t in_componentId,
                                   kadro_wstring const* in_vendorPrefix, ComponentMessageMap& io_messages) :
                    m_key(in_key),
                    m_componentId(in_componentId), m_vendorPrefix(in_vendorPrefix), m_messages(io_messages),
                    m_found(false)
                {
                }

                bool Add(int32_t in_componentId, kadro_wstring const& in_key, kadro_wstring in_text,
                         int32_t in_nativeErrorCode) override
                {
                    // The prefix goes on each message passed, not just the one sought, so a cached
                    // text carries the prefix of the call that read it. Prefix "[V]" and text "(5)
                    // Bad" are stored as "[V](5) Bad".
                    kadro_wstring stored = (nullptr != m_vendorPrefix) ? *m_vendorPrefix + in_text : in_text;
                    // The first message of a key counts.
                    m_messages[in_componentId].insert(
                        std::make_pair(in_key, CachedMessage(stored, in_nativeErrorCode)));
                    // Id and key must both match, since two components may use the same key.
                    // Returning true makes the parser suspend right after this message.
                    if (in_componentId == m_componentId && in_key == m_key)
                    {
                        m_found = true;
                        return true;
                    }
                    return false;
                }

                bool IsFound() const { return m_found; }

            private:
                kadro_wstring const& m_key;
                int32_t m_componentId;
                kadro_wstring const* m_vendorPrefix;
                ComponentMessageMap& m_messages;
                bool m_found;
            };

            bool IsAbsolute(kadro_wstring const& in_path)
            {
                // The length is tested first, so an empty path gives false without a code unit
                // being read.
                return in_path.GetLength() > 0 && u'/' == in_path.CodeUnitAt(0);
            }
        }

        // The component names are held by reference: the caller's map must outlive the reader.
        DAZXmlMessageReader::DAZXmlMessageReader(kadro_wstring const& in_fileName, std::string const& in_locale,
                                                 bool in_componentPrefix, ComponentNameMap const& in_componentNames) :
            m_fileName(in_fileName),
            m_componentNames(in_componentNames), m_locale(in_locale), m_componentPrefix(in_componentPrefix),
            m_openAttempted(false)
        {
        }

        DAZXmlMessageReader::~DAZXmlMessageReader() {}

        // A null path is taken as empty and gives just the two enclosing quotes; /m/a"b becomes
        // "/m/a""b".
        kadro_wstring DAZXmlMessageReader::QuotePath(kadro_wstring const& in_path)
        {
            kadro_wstring quoted(in_path.IsNull() ? kadro_wstring("") : in_path);
            // Has to come before the enclosing quotes are added, or those would be doubled too.
            quoted.Replace(kadro_wstring("\""), kadro_wstring("\"\""));
            return kadro_wstring("\"") + quoted + kadro_wstring("\"");
        }

        std::vector<kadro_wstring> DAZXmlMessageReader::GetCandidatePaths(bool in_quote) const
        {
            std::string driverLocation;
            IDriver* driver = DAZDriverSingleton::GetDAZDriver();
            if (nullptr != driver)
            {
                driverLocation = ToUtf8(driver->GetDriverLocation());
            }
            kadro_wstring const directory = FromUtf8(KadroSettingReader::GetErrorMessagesPath(driverLocation));
            kadro_wstring const locale = FromUtf8(m_locale);
            std::vector<kadro_wstring> paths;
            // The directory is joined without a separator, so it has to end in a slash. With
            // directory /opt/msg/, locale en-US and name Errors, the paths are
            // /opt/msg/en-US/Errors.xml and /opt/msg/Errors_en-US.xml.
            paths.push_back(directory + locale + kadro_wstring("/") + m_fileName + kadro_wstring(".xml"));
            paths.push_back(directory + m_fileName + kadro_wstring("_") + locale + kadro_wstring(".xml"));
            if (in_quote)
            {
                for (kadro_wstring& path : paths)
                {
                    path = QuotePath(path);
                }
            }
            return paths;
        }

        AutoPtr<IFile> DAZXmlMessageReader::OpenFile()
        {
            AutoPtr<IFile> opened;
            // A second call gives null even if the first one opened a file; m_actualPath tells the
            // two cases apart.
            if (m_openAttempted)
            {
                return opened;
            }
            ILogger* log = GetDriverLogNoThrow();
            std::vector<kadro_wstring> const candidates = GetCandidatePaths(false);
            for (kadro_wstring const& path : candidates)
            {
                std::string const pathText = ToUtf8(path);
                // Message files come only from an absolute directory, never from the working
                // directory's neighbourhood.
                if (!IsAbsolute(path))
                {
                    LogMessageLine(LOG_DEBUG, NAMESPACE_FIELD, READER_CLASS, "OpenFile",
                                   "Message file path '%s' is not absolute; not opened.", pathText.c_str());
                    continue;
                }
                try
                {
                    AutoPtr<BinaryFile> file(new BinaryFile(path, OPENMODE_READONLY, log, nullptr == log));
                    if (file->IsOpen())
                    {
                        // Set only for a file that did open, because GetErrorMessage reads a
                        // non-null path as "there was a file".
                        m_actualPath = QuotePath(path);
                        opened.Attach(file.Detach());
                        break;
                    }
                }
                catch (...)
                {
                    // A failure rules out this candidate alone; the loop goes on to the next path.
                    std::string const message = ToUtf8(ErrorException::GetCurrentExceptionMessage());
                    LogMessageLine(LOG_DEBUG, NAMESPACE_FIELD, READER_CLASS, "OpenFile",
                                   "Exception occurred when attempting to open file '%s': %s", pathText.c_str(),
                                   message.c_str());
                }
            }
            m_openAttempted = true;
            return opened;
        }

        bool DAZXmlMessageReader::CreateParserContext()
        {
            if (!m_parserContext.IsNull())
            {
                return true;
            }
            AutoPtr<IFile> file = OpenFile();
            if (file.IsNull())
            {
                return false;
            }
            // The ParserContext constructor throws on an empty file. By then the open attempt and
            // the path are recorded, so later lookups report "not found" and do not throw again.
            m_parserContext.Attach(new ParserContext(std::move(file), m_componentNames, m_componentPrefix));
            return true;
        }

        bool DAZXmlMessageReader::GetErrorMessage(kadro_wstring const& in_key, int32_t in_componentId,
                                                  kadro_wstring const* in_vendorPrefix, LocaleMessageMap& io_cache,
                                                  bool& out_found)
        {
            out_found = false;
            if (!CreateParserContext())
            {
                // Read to its end or given up earlier: what it held is in the cache already.
                return !m_actualPath.IsNull();
            }
            // Indexing creates the locale's entry if it is missing. References into a std::map
            // survive later insertions, so the sink can hold this one throughout the parse.
            GetAllMessagesSink sink(in_key, in_componentId, in_vendorPrefix, io_cache[m_locale]);
            bool suspended = false;
            try
            {
                suspended = m_parserContext->ParseXMLFile(sink);
            }
            catch (...)
            {
                // A failed parser cannot be resumed. Dropping it sends later calls down the early
                // return above.
                m_parserContext.Attach(nullptr);
                throw;
            }
            if (suspended && sink.IsFound())
            {
                // The context is kept here: it is suspended just behind the message found.
                out_found = true;
                return true;
            }
            // The end of the file was reached, so the parser and its file are released; what was
            // read stays in the cache.
            m_parserContext.Attach(nullptr);
            return true;
        }

        kadro_wstring DAZXmlMessageReader::GetActualPath()
        {
            // May open the file and create the parser, so it can throw like a lookup; the context
            // it makes is used by the next one.
            CreateParserContext();
            return m_actualPath;
        }
    }
}
