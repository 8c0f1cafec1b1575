// A device replayed from a file ("SIMULFILE"): the file, its kind (0 raw dump, else channel file) and the
// separator that follows every record in the file, configured as hexadecimal text ("0x0D0A").
#pragma once

#include "ConnectionType.h"

#include <cstdint>
#include <memory>
#include <string>

class CConnectionTypeFile : public CConnectionType {
public:
    // The length is one byte, so no separator is longer than this.
    static constexpr int kMaxSeparatorBytes = 255;

    CConnectionTypeFile() = default;

    void Reset() override;
    void InitGuard() override;
    // Raises "ConnectionTypeFile - init - incorrect separator" when the separator text is not hexadecimal.
    virtual void Init(const std::string& file, int32_t fileType, const std::string& separator);
    // Null when there is no separator.
    virtual const uint8_t* GetSeparator() const { return m_separatorBytes.get(); }
    virtual uint8_t GetSeparatorLength() const { return m_separatorLength; }
    // Turns the separator text into bytes; false when a pair is no hexadecimal number or the text holds more
    // bytes than the one-byte length can count.
    virtual bool ParseSeparator();

    const std::string& GetFile() const { return m_file; }
    int32_t GetFileType() const { return m_fileType; }
    const std::string& GetSeparatorText() const { return m_separatorText; }

private:
    std::string m_file;
    int32_t m_fileType = 0;
    std::string m_separatorText;
    std::unique_ptr<uint8_t[]> m_separatorBytes;
    uint8_t m_separatorLength = 0;
};
