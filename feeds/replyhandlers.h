// The handlers of the request answers of the refresh road and the message
// poll. User-interface thread only: they use the database connection and
// report to the frame they are given.
#pragma once

#include <string>

#include "platform/wintypes.h"

class CDataStore;

class IRefreshFrame;
class CRefreshWork;

// Request id 0: the poll's handler and its result; a feed's owner POST or
// feed GET (REQUEST_FEED_BIT): its handler, the part marked done, and the
// feed's tree node rewritten when that finished the refresh. TRUE.
BOOL OnAsyncRequestDone(IRefreshFrame& frame, WPARAM requestId, const std::string& text);
// The failure warning, the part marked done and (for the feed GET) the feed
// stamped as updated; the reason goes to the log. TRUE.
BOOL OnAsyncRequestFailed(IRefreshFrame& frame, WPARAM requestId, const std::string& reason);

// WM_FEED_DOCUMENT_READ: the feed's read document into its store (or the
// rejection, or the OPML import); the stores then run a slice. FALSE when no
// document waits for the feed.
BOOL OnFeedDocumentRead(IRefreshFrame& frame, CRefreshWork& work, int feedId);
// WM_FEED_STORE_SLICE: the next slice of the stores.
void OnFeedStoreSlice(IRefreshFrame& frame, CRefreshWork& work);
// WM_OWNER_PROFILE_FETCHED: the fetched owners' profiles stored, their
// feeds' nodes rewritten.
void OnOwnerProfilesFetched(IRefreshFrame& frame, CRefreshWork& work);

// The poll's ids to the message viewer. TRUE (also for an unusable reply).
BOOL HandleMessagePollReply(IRefreshFrame& frame, const std::string& text);
// The feed text read and stored on this thread; TRUE when it was read and
// stored, FALSE when the feed is gone, the text is rejected (the feed is
// stamped) or its items could not be stored (it is not).
BOOL HandleBlogFeedReply(IRefreshFrame& frame, int feedId, const std::string& text);
// The feed's owner and the owner's account. TRUE, FALSE when the feed is
// gone.
BOOL HandleBlogOwnerReply(IRefreshFrame& frame, int feedId, const std::string& text);

// Status texts (%s = the feed's title).
extern const char* const kPollRequestFailedText;
extern const char* const kPollReplyUnusableText;
// A poll that the user asked for (接收留言) and that found no new message.
extern const char* const kNoNewMessagesText;
extern const char* const kFeedRequestFailedFormat;
extern const char* const kFeedTextRejectedFormat;
extern const char* const kOwnerRequestFailedFormat;
extern const char* const kOwnerReplyUnusableFormat;
extern const char* const kDueQueryFailedText;
// The text with its %s replaced by the argument.
std::string FormatStatusText(const char* format, const std::string& arg);
