// The text file "Signal_<symbol>.txt" of one signal, for people and other tools: after the same 8192-byte
// head as a signal file, one line per stored step with each value in scientific notation, followed by a
// tab, the line ending in CR LF. Byte 2 of the SaveMask chooses the number format (1: 10 characters with
// 3 digits after the point, 2: 15 with 7, 3: 25 with 15; other codes write only the tabs). The saver
// flushes the lines with the other files. Nothing in the system reads it back.
#pragma once

#include "SaverSignal.h"

class CSaverSignalText : public CSaverSignal {
public:
    void Save(CDataVector* record, CDataVectorInfo* layout) override;
    // Archive code := bits 16-23.
    void SetSaveMask(int32_t word) override;
    void MakeFileName() override;

    // The text of one value in the number format of the code; empty for codes without a format.
    static std::string FormatNumber(int32_t code, double value);

private:
    // Kept between lines so that writing a line reuses its memory.
    std::string m_line;
};
