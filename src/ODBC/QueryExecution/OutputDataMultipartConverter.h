#ifndef KADRO_ODBC_QUERYEXECUTION_OUTPUTDATAMULTIPARTCONVERTER_H
#define KADRO_ODBC_QUERYEXECUTION_OUTPUTDATAMULTIPARTCONVERTER_H

#include "QueryExecution/OutputDataSourceAdaptor.h"

#include "Support/EncodingType.h"
#include "Support/IWarningListener.h"
#include "Support/TypedDataWrapper/SqlCData.h"

#include <cstdint>
#include <memory>

namespace Kadro
{
    namespace Support
    {
        class IWStreamConverter;
    }

    namespace ODBC
    {
        class OutputDataMultipartStrategy;

        /// The encodings on both sides of a copy: the application's ANSI encoding (SQL_C_CHAR)
        /// and the driver manager's wide encoding (SQL_C_WCHAR).
        struct OutputEncodings
        {
            Support::EncodingType appCharEncoding;
            Support::EncodingType wideEncoding;
            /// Bytes of a value retrieved at a time when it is transcoded.
            int64_t chunkSize = DEFAULT_RETRIEVE_CHUNK;
            /// How far past the delivered part a transcoded value's full length is counted.
            int64_t lengthBound = DEFAULT_RETRIEVE_CHUNK;

            static constexpr int64_t DEFAULT_RETRIEVE_CHUNK = 65532;
        };

        /// One value of the data store delivered into one application buffer.
        class OutputDataConverter
        {
        public:
            virtual ~OutputDataConverter();

            /// Stores SQL_NULL_DATA, or raises 22002 when the application gave no indicator.
            void SetTargetNull(int64_t* io_indicator);

            Support::IWarningListener* GetDiagManager() const { return m_diagManager; }
            uint16_t GetColumn() const { return m_column; }
            OutputDataSourceAdaptor* GetAdaptor() const { return m_adaptor.get(); }
            void SetRow(uint64_t in_row) { m_row = in_row; }
            uint64_t GetRow() const { return m_row; }
            void ResetSqlData(Support::SqlData* in_data) { m_adaptor->ResetSqlData(in_data); }

        protected:
            OutputDataConverter(std::unique_ptr<OutputDataSourceAdaptor> in_adaptor,
                                Support::IWarningListener* in_diagManager);

            std::unique_ptr<OutputDataSourceAdaptor> m_adaptor;
            Support::IWarningListener* m_diagManager;
            uint64_t m_row;
            uint16_t m_column;
        };

        /// Delivers a character, wide-character or binary value in parts through a strategy.
        class OutputDataMultipartConverter : public OutputDataConverter
        {
        public:
            /// in_exactLength: a truncated part reports the value's full length when it is known;
            /// in_countByTranscoding: also when the rest must be transcoded to count it, which
            /// uses up the transcoder (only for a value delivered in one part: bound columns).
            OutputDataMultipartConverter(std::unique_ptr<OutputDataSourceAdaptor> in_adaptor,
                                         Support::IWarningListener* in_diagManager, bool in_exactLength,
                                         bool in_countByTranscoding = true);
            ~OutputDataMultipartConverter() override;

            /// Replaces the strategy by the copy strategy for in_cType; false when the value
            /// cannot be copied unchanged into that type (another strategy must transcode it).
            bool InitializeCopyStrategy(int16_t in_cType, OutputEncodings const& in_encodings);

            /// Replaces the strategy by the one that serves in_cType: a copy, a transcoder, or
            /// the binary strategy (raw bytes, or binary data as hexadecimal text). False when
            /// the source or the C type is neither character nor binary.
            bool InitializeStrategy(int16_t in_cType, OutputEncodings const& in_encodings);

            void SetStrategy(std::unique_ptr<OutputDataMultipartStrategy> in_strategy);
            OutputDataMultipartStrategy* GetStrategy() const { return m_strategy.get(); }

            /// Before the first part of each value.
            void Reset();

            /// The next part into in_target; true while data remains (truncation).
            bool Convert(Support::SqlCData* in_target, int64_t* out_length, int64_t* out_indicator);

            bool IsExactLength() const { return m_isExactLength; }

        private:
            std::unique_ptr<OutputDataMultipartStrategy> m_strategy;
            bool m_isExactLength;
            bool m_countByTranscoding;
        };

        /// Moves the parts of one value; keeps its place between the calls.
        class OutputDataMultipartStrategy
        {
        public:
            virtual ~OutputDataMultipartStrategy();

            /// in_length and in_indicator may be null or equal.
            virtual bool Convert(int64_t* out_length, int64_t* out_indicator) = 0;

            void SetTarget(Support::SqlCData* in_target) { m_target = in_target; }
            Support::SqlCData* GetTarget() const { return m_target; }
            int16_t GetCType() const { return m_cType; }
            bool HasMoreData() const { return m_hasMoreData; }
            uint64_t GetSourceOffset() const { return m_sourceOffset; }

            /// For a new value.
            void Reset();

        protected:
            OutputDataMultipartStrategy(OutputDataMultipartConverter* in_converter, OutputDataSourceAdaptor* in_adaptor,
                                        int16_t in_cType, bool in_exactLength);

            virtual void ChildReInitialize() = 0;

            /// The source's next piece of at most in_size bytes from the source offset, or null when
            /// the whole value is NULL (the target and the indicator then say so). A NULL piece after
            /// data is a broken source.
            Support::SqlData* NextSourcePiece(int64_t in_size, int64_t* out_indicator);

            /// The target's buffer length in bytes.
            int64_t GetTargetBufferLength() const;
            unsigned char* GetTargetBuffer() const;

            /// After a part that leaves data for a later one (SQLGetData only): a buffer with room for
            /// data that received none holds less than the next character, and every later part would
            /// be as empty; that raises CharacterExceedsBufferError. A buffer without room for data
            /// (the terminator at most) asks for the length, as ODBC has it, and passes.
            void CheckPartProgress(int64_t in_written, bool in_roomForData) const;

            OutputDataMultipartConverter* m_converter;
            OutputDataSourceAdaptor* m_adaptor;
            Support::SqlCData* m_target;
            int16_t m_cType;
            uint64_t m_sourceOffset;
            bool m_hasMoreData;
            bool m_needsReInitialize;
            bool m_isExactLength;
        };

        /// Copies bytes unchanged (source and target share an encoding) in code units of N bytes,
        /// terminated by N zero bytes. Never writes past the target's buffer length.
        template <int8_t N>
        class OutputDataCopyStrategy : public OutputDataMultipartStrategy
        {
        public:
            OutputDataCopyStrategy(OutputDataMultipartConverter* in_converter, OutputDataSourceAdaptor* in_adaptor,
                                   int16_t in_cType, bool in_exactLength);

            bool Convert(int64_t* out_length, int64_t* out_indicator) override;

        protected:
            void ChildReInitialize() override;

        private:
            int64_t RemainingLength(int64_t in_copied);

            uint32_t m_leftover;
            bool m_sourceHasMore;
        };

        /// Converts character data into another encoding in parts; SQL_C_CHAR and SQL_C_WCHAR
        /// targets are terminated. A part of 8-bit text never ends inside a character; a wide part
        /// fills its buffer in code units, so a surrogate pair may be split between two parts.
        class OutputDataWStreamStrategy : public OutputDataMultipartStrategy
        {
        public:
            OutputDataWStreamStrategy(OutputDataMultipartConverter* in_converter, OutputDataSourceAdaptor* in_adaptor,
                                      int16_t in_cType, bool in_exactLength, Support::EncodingType in_target,
                                      int64_t in_chunkSize, int64_t in_lengthBound);
            ~OutputDataWStreamStrategy() override;

            bool Convert(int64_t* out_length, int64_t* out_indicator) override;

        protected:
            void ChildReInitialize() override;

        private:
            /// Retrieves the next piece into the stream converter; false for a NULL first piece.
            bool NextPiece(int64_t* out_indicator);

            /// in_written plus what the rest of the value converts to, counted within the bound.
            int64_t CalculateLengthToEnd(int64_t in_written);

            std::unique_ptr<Support::IWStreamConverter> m_stream;
            int64_t m_chunkSize;
            int64_t m_lengthBound;
            Support::EncodingType m_sourceEncoding;
            Support::EncodingType m_targetEncoding;
            uint8_t m_unit;
        };

        /// Binary data as raw bytes (SQL_C_BINARY) or as hexadecimal text (SQL_C_CHAR and
        /// SQL_C_WCHAR, two characters per byte, terminated), and character data as its raw
        /// bytes into SQL_C_BINARY. A part never splits a byte's two digits.
        class OutputDataAnsiBinaryStrategy : public OutputDataMultipartStrategy
        {
        public:
            OutputDataAnsiBinaryStrategy(OutputDataMultipartConverter* in_converter,
                                         OutputDataSourceAdaptor* in_adaptor, int16_t in_cType, bool in_exactLength,
                                         Support::EncodingType in_wideEncoding);

            bool Convert(int64_t* out_length, int64_t* out_indicator) override;

            int64_t GetConvertedLength() const { return m_convertedLength; }

        protected:
            void ChildReInitialize() override;

        private:
            /// Writes in_count source bytes at in_out in the target form; returns the bytes written.
            int64_t WritePiece(unsigned char const* in_source, int64_t in_count, unsigned char* in_out) const;

            /// The rest of the value from the source offset, in target bytes.
            int64_t RemainingLength(int64_t in_written);

            int64_t m_convertedLength;
            uint8_t m_unit;   // bytes per character written (0 for raw bytes)
            bool m_bigEndian; // for wide characters
        };

        /// Whether the adaptor's value reaches in_cType by a plain copy.
        bool CanCopy(OutputDataSourceAdaptor* in_adaptor, int16_t in_cType, OutputEncodings const& in_encodings);

        /// UnsupportedCodeUnitSize for a wide encoding whose code unit is not 1, 2 or 4 bytes.
        std::unique_ptr<OutputDataMultipartStrategy>
        CreateNewOutputDataCopyStrategy(OutputDataMultipartConverter* in_converter, OutputDataSourceAdaptor* in_adaptor,
                                        int16_t in_cType, bool in_exactLength, OutputEncodings const& in_encodings);
    }
}

#endif
