#ifndef KADRO_DAZ_MESSAGES_DAZXMLMESSAGEREADER_H
#define KADRO_DAZ_MESSAGES_DAZXMLMESSAGEREADER_H

#include "Messages/MessageMaps.h"
#include "Messages/ParserContext.h"

#include "Support/AutoPtr.h"
#include "Support/IFile.h"
#include "Support/kadro_wstring.h"

#include <string>
#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        /// The reader of one message file (base name and locale). It opens its file on the first
        /// lookup that needs it, parses only as far as the message sought, hands every message it
        /// passes to the cache, and resumes there on the next miss; the file is opened at most
        /// once. Used only by the message manager, under its lock.
        class DAZXmlMessageReader
        {
        public:
            /// Opens nothing.
            DAZXmlMessageReader(Support::kadro_wstring const& in_fileName, std::string const& in_locale,
                                bool in_componentPrefix, ComponentNameMap const& in_componentNames);
            ~DAZXmlMessageReader();

            DAZXmlMessageReader(DAZXmlMessageReader const&) = delete;
            DAZXmlMessageReader& operator=(DAZXmlMessageReader const&) = delete;

            /// False when no message file can be opened for this reader. Otherwise true, with
            /// out_found telling whether the message was met; every message passed on the way is in
            /// io_cache. A broken file throws (and is not read again).
            bool GetErrorMessage(Support::kadro_wstring const& in_key, int32_t in_componentId,
                                 Support::kadro_wstring const* in_vendorPrefix, LocaleMessageMap& io_cache,
                                 bool& out_found);

            /// The locale-directory file, then the underscore file, quoted for message texts when asked.
            std::vector<Support::kadro_wstring> GetCandidatePaths(bool in_quote) const;

            /// The quoted path of the file that was opened; null when none was.
            Support::kadro_wstring GetActualPath();

            std::string const& GetLocale() const { return m_locale; }

            /// Encloses the path in double quotes, doubling the quotes inside it.
            static Support::kadro_wstring QuotePath(Support::kadro_wstring const& in_path);

        private:
            bool CreateParserContext();
            Support::AutoPtr<Support::IFile> OpenFile();

            Support::kadro_wstring m_fileName;
            ComponentNameMap const& m_componentNames;
            std::string m_locale;
            bool m_componentPrefix;
            Support::AutoPtr<ParserContext> m_parserContext;
            Support::kadro_wstring m_actualPath;
            bool m_openAttempted;
        };
    }
}

#endif
