/*
 * Defines the three logging categories that the header declares, by name.
 */
#include "platform/Logging.h"

Q_LOGGING_CATEGORY(lcAudioCapture, "app.cobblewick.AudioCapture")
Q_LOGGING_CATEGORY(lcAEC, "app.cobblewick.AEC")
Q_LOGGING_CATEGORY(lcTranscription, "app.cobblewick.Transcription")
