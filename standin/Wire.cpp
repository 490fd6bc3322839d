/*
 * Builds protocol messages at the end of a byte buffer. A message is opened with a zero length,
 * its fields are appended, and the length is written back once the body is complete.
 */
#include "Wire.h"

namespace Kadro
{
    namespace Standin
    {
        // Returns an offset, not a pointer, because later appends may move the buffer's storage.
        size_t BeginMessage(std::vector<uint8_t>& io_out, char in_type)
        {
            const size_t start = io_out.size();
            io_out.push_back(uint8_t(in_type));
            AppendUint32(io_out, 0);
            return start;
        }

        void FinishMessage(std::vector<uint8_t>& io_out, size_t in_start)
        {
            // The length leaves out the type byte: a message without a body spans 5 bytes and is
            // given 4.
            PutUint32(io_out.data() + in_start + 1, uint32_t(io_out.size() - in_start - 1));
        }

        void AppendErrorResponse(std::vector<uint8_t>& io_out, const char* in_severity, const char* in_sqlState,
                                 const std::string& in_message)
        {
            const size_t start = BeginMessage(io_out, 'E');
            const std::string severity(in_severity);
            io_out.push_back('S');
            AppendCString(io_out, severity);
            io_out.push_back('V');
            AppendCString(io_out, severity);
            io_out.push_back('C');
            AppendCString(io_out, std::string(in_sqlState));
            io_out.push_back('M');
            AppendCString(io_out, in_message);
            // A zero where the next field code would stand ends the field list.
            io_out.push_back(0);
            FinishMessage(io_out, start);
        }

        void AppendParameterStatus(std::vector<uint8_t>& io_out, const char* in_name, const std::string& in_value)
        {
            const size_t start = BeginMessage(io_out, 'S');
            AppendCString(io_out, std::string(in_name));
            AppendCString(io_out, in_value);
            FinishMessage(io_out, start);
        }
    }
}
