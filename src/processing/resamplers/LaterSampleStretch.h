// The stretch of consecutive steps whose records hold card samples taken after them: a data thread that fell a
// whole card ring behind (a machine too loaded for it to keep up) finds the samples of these steps given to newer
// ones, and each is made of the nearest samples the ring still holds after the gap. The stretch grows with each
// such step and is told once whole, when a step of its own samples follows it or the run ends, so that the
// operator learns which part of the track holds values that were not measured where they stand.
#pragma once

class CLaterSampleStretch {
public:
    struct Stretch {
        double from = 0.0;
        double to = 0.0;
        int steps = 0;
    };

    // A step [from, to) made of later samples joins the stretch.
    void Add(double from, double to);
    // The stretch gathered so far, now ended; none (0 steps) when no step joined it.
    Stretch Close();
    bool IsOpen() const { return m_stretch.steps > 0; }

private:
    Stretch m_stretch;
};
