#ifndef KADRO_DAZ_MESSAGES_PARSERCONTEXT_H
#define KADRO_DAZ_MESSAGES_PARSERCONTEXT_H

#include "Messages/MessageMaps.h"

#include "Support/AutoPtr.h"
#include "Support/IFile.h"
#include "Support/kadro_wstring.h"

#include <expat.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        /// One incremental parse of a message file: the file is read in chunks of FILE_CHUNK_SIZE
        /// bytes and handed to expat, and the parse is suspended right after a message the sink
        /// asks for, to be resumed there by the next call.
        ///
        /// Format: root "Messages" holding "Package" elements (DefaultComponent, ID) holding
        /// "Error" elements (Key, NativeErrorCode, optional Component and Params) whose character
        /// data is the message text. Unknown elements outside an "Error" are skipped whole.
        class ParserContext
        {
        public:
            static constexpr int64_t FILE_CHUNK_SIZE = 8192;

            /// Receives each message as its "Error" element ends; true suspends the parse after it.
            class MessageSink
            {
            public:
                virtual bool Add(int32_t in_componentId, Support::kadro_wstring const& in_key,
                                 Support::kadro_wstring in_text, int32_t in_nativeErrorCode) = 0;

            protected:
                // Sinks live on their caller's stack and are never deleted through this type.
                ~MessageSink() {}
            };

            enum ElementState
            {
                NO_TAG = 0,
                MESSAGES_TAG = 1,
                PACKAGE_TAG = 2,
                ERROR_TAG = 3,
                STOPPED = 4
            };

            /// Takes the file, creates the parser and reads the first chunk. Throws a DAZException
            /// when no parser can be made and std::runtime_error for an empty file.
            ParserContext(Support::AutoPtr<Support::IFile> in_file, ComponentNameMap const& in_componentNames,
                          bool in_componentPrefix);
            ~ParserContext();

            ParserContext(ParserContext const&) = delete;
            ParserContext& operator=(ParserContext const&) = delete;

            /// True when suspended after a message the sink asked for; false when the file has been
            /// parsed to its end. Throws std::runtime_error for a file that is not a message file.
            bool ParseXMLFile(MessageSink& io_sink);

            /// The attributes of one start tag (expat's null-terminated name/value array).
            class ExpatMap
            {
            public:
                explicit ExpatMap(XML_Char const** in_attributes) : m_attributes(in_attributes) {}

                /// The first value of the name; null when absent.
                XML_Char const* Find(char const* in_name) const;

            private:
                XML_Char const** m_attributes;
            };

            // Members the expat callbacks call.
            void StartElementHandler(XML_Char const* in_name, ExpatMap const& in_attributes);
            void EndElementHandler(XML_Char const* in_name);
            void CharacterDataHandler(XML_Char const* in_data, int in_length);

            /// Stops the parser for good after a failure inside a callback.
            void StopParser();

            /// The file name, for log lines.
            std::string GetFileNameUtf8() const { return m_fileName; }
            /// The parser's current line, or -1 once the parse has ended.
            int64_t GetCurrentLine() const;
            ElementState GetState() const { return m_state; }

        private:
            /// Sets m_sink for one ParseXMLFile call and clears it on every exit.
            class AutoSetter
            {
            public:
                AutoSetter(MessageSink*& io_slot, MessageSink& in_sink);
                ~AutoSetter();

            private:
                MessageSink*& m_slot;
            };

            void FillBuffer();
            void ProcessPackage(ExpatMap const& in_attributes);
            void ProcessError(ExpatMap const& in_attributes);
            void OnMissingAttribute(char const* in_function, char const* in_element, char const* in_attribute);
            void FinishError();
            void CloseFile();

            Support::AutoPtr<Support::IFile> m_file;
            std::string m_fileName;
            char m_buffer[FILE_CHUNK_SIZE];
            int64_t m_bufferFilled;
            ElementState m_state;
            int32_t m_componentId;
            Support::kadro_wstring m_key;
            Support::kadro_wstring m_component;
            int32_t m_nativeErrorCode;
            uint16_t m_params;
            Support::kadro_wstring m_packageDefaultComponent;
            ComponentNameMap const& m_componentNames;
            std::string m_characterData;
            XML_Parser m_parser;
            bool m_componentPrefix;
            bool m_isSuspended;
            bool m_isFileDone;
            bool m_parserStopped;
            bool m_packageSeen;
            // Depth inside an element that is skipped with everything in it.
            int m_skipDepth;
            MessageSink* m_sink;
        };
    }
}

#endif
