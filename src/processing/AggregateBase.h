// The interface of the aggregates that reduce the device samples of one resampling step of a signal to one
// value per element, written straight into the output record. A resampler holds one aggregate per output
// signal of its plan, chosen by CreateAggregate from the signal's aggregation kind and its channel's raw
// data type. Only the encoder-counter aggregate keeps state between steps; the others start every element
// of every step from zero.
#pragma once

class CDataHandler;
class CDataVector;
class CDataVectorBuffer;

class CAggregateBase {
public:
    CAggregateBase() = default;
    virtual ~CAggregateBase() = default;
    CAggregateBase(const CAggregateBase&) = delete;
    CAggregateBase& operator=(const CAggregateBase&) = delete;

    // Restarts a stateful aggregate; nothing for the stateless ones.
    virtual void Clear() {}
    // The direction sign of a stateful aggregate (-1 for a value of 0 or less, else +1).
    virtual void SetDirection(int direction) { (void)direction; }
    // Makes a stateful aggregate take its next sample as the new starting point (after a resume).
    virtual void Reset() {}
    // Reduces, element by element, the samples of the source records first..last (absolute indices) into
    // the target record. A part flag chooses the handler's value part (true) or its raw part (false).
    virtual void Aggregate(const CDataVectorBuffer& source, const CDataHandler& sourceHandler, bool sourceValuePart,
                           int first, int last, CDataVector& target, const CDataHandler& targetHandler,
                           bool targetValuePart) = 0;
    // Raw part into raw part, as the resamplers always aggregate.
    virtual void AggregateRaw(const CDataVectorBuffer& source, const CDataHandler& sourceHandler, int first, int last,
                              CDataVector& target, const CDataHandler& targetHandler)
    {
        Aggregate(source, sourceHandler, false, first, last, target, targetHandler, false);
    }
};
