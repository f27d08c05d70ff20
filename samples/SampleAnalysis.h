#pragma once

class Sample;
class SamplePool;

// The analysis of a sample that joins the pool: its tempo and beats when
// unknown (detectBpm), the hand-over of the first sample's tempo to the song,
// and its waveform overview, on a thread of its own per sample or inline.
//
// Threads: startSampleAnalysis runs on the thread that adds the sample (UI or
// song load thread, under the UI lock in the program); sampleAnalysisThread
// is the body of the sample's analysis thread, recorded in
// Sample::analysisThread, which a release stops (stopAnalysis) and joins.
// The tempo transfer is the only step of the thread that takes the UI lock.

// The pool's analysis start (installed by SamplePool::init), after
// SamplePool::addSample has listed the sample (and marked it as the one whose
// tempo goes to the song when it is the pool's first): allocates the
// overview, hands a known tempo over, and analyses inline (async false) or
// starts the analysis thread. False only when the overview cannot be
// allocated; a sample with a recorded analysis thread gets no second one.
[[nodiscard]] bool startSampleAnalysis(SamplePool& pool, Sample& sample, bool async);

// Analysis thread body: waits for an MP3 sample's frame index, clears the
// thread's progress callback, detects the tempo when unknown (handing it to
// the song under the UI lock when the sample is the first), builds the
// overview and posts CMD_SAMPLE_ANALYSED unless stopped.
void sampleAnalysisThread(SamplePool* pool, Sample* sample);

// Hands the sample's tempo to the current song, makes "TimeControl" the
// current effect, flushes the calling thread's dirty region and clears the
// sample's firstTempo. Called with the UI lock held.
void applySampleBpmToSong(Sample* sample);
