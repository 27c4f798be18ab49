// Attributes React's types do not list yet.
import "react";

declare module "react" {
  interface HTMLAttributes<T> {
    /** Element Timing API marker (start-up measurements). */
    elementtiming?: string;
  }
}
